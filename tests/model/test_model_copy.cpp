/*
 * These tests check what assigning one Polyhedron to another carries over. Elements gathers every
 * element address of a model. foreignLink walks every link and reports the first one that points
 * outside the copy's own lists. nth and position turn a pointer into its place in a list, so a
 * link in the source and the matching link in the copy can be compared by position rather than by
 * address. The tests cover a closed and an open surface, which scalars and flags are kept or
 * reset, a copy that outlives its source, and a restore step run under failing allocations.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/oripoly.h"
#include "solver/pipeline.h"
#include "support/test_support.h"

using testsupport::captureStdout;
using testsupport::loadObjText;

namespace {

// Addresses of every element of a model.
struct Elements {
    // The test looks up addresses by identity only, so a pointer into the source's lists, or into
    // memory already freed, is never found here.
    std::set<const void*> all;
    // std::list does not move its elements, so these addresses stay valid for as long as the model
    // is neither changed nor destroyed.
    explicit Elements(const Polyhedron& m) {
        for (const Vertex& v : m.vertices) all.insert(&v);
        for (const HalfEdge& h : m.halfEdges) all.insert(&h);
        for (const Face& f : m.faces) all.insert(&f);
    }
    bool has(const void* p) const { return all.count(p) > 0; }
};

// Every link of `copy` is null or one of its own elements; returns the first
// that is not.
std::string foreignLink(const Polyhedron& copy) {
    Elements own(copy);
    // A null link passes this check. Where null is not allowed, the caller adds its own `|| !p`
    // test.
    auto ok = [&](const void* p) { return p == nullptr || own.has(p); };
    for (const Vertex& v : copy.vertices) {
        for (const HalfEdge* h : v.edge)
            if (!ok(h) || !h) return "vertex edge";
        // towardCut may be null. The first test in fact requires at least one null towardCut among
        // the vertices on the cut.
        if (!ok(v.towardCut)) return "towardCut";
    }
    for (const HalfEdge& h : copy.halfEdges) {
        // These five links may be null. On an open surface the half-edges outside the boundary
        // have no face.
        if (!ok(h.vert) || !ok(h.face) || !ok(h.pair) || !ok(h.next) || !ok(h.prev)) return "half-edge link";
        for (const HalfEdge* d : h.diagonals)
            if (!ok(d) || !d) return "diagonal";
        // Any pattern vertex at all counts as foreign, because a copy is expected to carry no link
        // into a crease pattern.
        if (h.patternVertex) return "pattern vertex";
    }
    for (const Face& f : copy.faces)
        if (!ok(f.edge) || !f.edge) return "face edge";
    for (const HalfEdge* p : copy.perimeter)
        if (!ok(p) || !p) return "perimeter";
    for (const Vertex* v : copy.openSet)
        if (!ok(v) || !v) return "openSet";
    return "";
}

template <class T>
const T* nth(const std::list<T>& list, size_t i) {
    // Walks i steps from the front, so each call takes linear time. i must be below the list's
    // size.
    return &*std::next(list.begin(), i);
}

template <class T>
size_t position(const std::list<T>& list, const T* p) {
    size_t i = 0;
    for (const T& x : list) {
        if (&x == p) return i;
        ++i;
    }
    // A pointer that is not in the list gets the list's size as its position. That can never equal
    // the position of an element that is in the other list.
    return list.size();
}

}  // namespace

TEST(ModelCopy, CopyIsLinkedOnlyToItself) {
    struct Case {
        const char* name;
        std::string obj;
    };
    for (const Case& c :
         {Case{"closed cube", testsupport::cubeObj()}, Case{"open grid", testsupport::openGridObj(3)}}) {
        SCOPED_TRACE(c.name);
        Polyhedron source, copy;
        ASSERT_EQ(loadObjText(source, c.obj), 0);
        // The duplicate entry checks that the copy keeps every entry of openSet in order, rather
        // than merging repeated entries.
        source.openSet = {&source.vertices.back(), &source.vertices.front(), &source.vertices.back()};
        // copy starts as a default Polyhedron, so every link it ends up with must come from the
        // assignment.
        copy = source;

        EXPECT_EQ(foreignLink(copy), "");
        ASSERT_EQ(copy.vertices.size(), source.vertices.size());
        ASSERT_EQ(copy.halfEdges.size(), source.halfEdges.size());
        ASSERT_EQ(copy.faces.size(), source.faces.size());

        // Each link leads to the copy of the element the source's link leads to.
        auto sameVertex = [&](const Vertex* s, const Vertex* d) {
            // A null link in the source must stay null in the copy. Otherwise both links must sit
            // at the same position in their own lists.
            return s ? position(source.vertices, s) == position(copy.vertices, d) : d == nullptr;
        };
        auto sameHalfEdge = [&](const HalfEdge* s, const HalfEdge* d) {
            return s ? position(source.halfEdges, s) == position(copy.halfEdges, d) : d == nullptr;
        };
        auto sameFace = [&](const Face* s, const Face* d) {
            return s ? position(source.faces, s) == position(copy.faces, d) : d == nullptr;
        };
        bool nullFace = false, nullTowardCut = false;
        // Pairing by position relies on the copy keeping the source's element order in every list.
        for (size_t i = 0; i < source.halfEdges.size(); ++i) {
            const HalfEdge *s = nth(source.halfEdges, i), *d = nth(copy.halfEdges, i);
            EXPECT_TRUE(sameVertex(s->vert, d->vert) && sameFace(s->face, d->face) &&
                        sameHalfEdge(s->pair, d->pair) && sameHalfEdge(s->next, d->next) &&
                        sameHalfEdge(s->prev, d->prev))
                << "half-edge " << i;
            ASSERT_EQ(s->diagonals.size(), d->diagonals.size());
            for (size_t k = 0; k < s->diagonals.size(); ++k)
                EXPECT_TRUE(sameHalfEdge(s->diagonals[k], d->diagonals[k]));
            EXPECT_EQ(s->index, d->index);
            EXPECT_EQ(s->corner.x, d->corner.x);
            EXPECT_EQ(s->stripTriangles.size(), d->stripTriangles.size());
            // The two flags show that the null branches of the comparisons were actually taken,
            // not just allowed.
            nullFace = nullFace || !s->face;
        }
        for (size_t i = 0; i < source.vertices.size(); ++i) {
            const Vertex *s = nth(source.vertices, i), *d = nth(copy.vertices, i);
            ASSERT_EQ(s->edge.size(), d->edge.size());
            for (size_t k = 0; k < s->edge.size(); ++k) EXPECT_TRUE(sameHalfEdge(s->edge[k], d->edge[k]));
            EXPECT_TRUE(sameHalfEdge(s->towardCut, d->towardCut));
            EXPECT_EQ(s->cutDistance, d->cutDistance);
            nullTowardCut = nullTowardCut || !s->towardCut;
        }
        for (size_t i = 0; i < source.faces.size(); ++i)
            EXPECT_TRUE(sameHalfEdge(nth(source.faces, i)->edge, nth(copy.faces, i)->edge));
        EXPECT_TRUE(nullTowardCut) << "fixture should have vertices on the cut";
        // Only the open grid has half-edges without a face (its boundary), so a closed cube must
        // give false.
        EXPECT_EQ(nullFace, std::string(c.name) == "open grid");

        // The perimeter walks the same cycle, entry for entry.
        ASSERT_EQ(copy.perimeter.size(), source.perimeter.size());
        // The two perimeters are walked in lockstep; their sizes were asserted equal just above.
        for (auto s = source.perimeter.begin(), d = copy.perimeter.begin(); s != source.perimeter.end();
             ++s, ++d)
            EXPECT_TRUE(sameHalfEdge(*s, *d));
        ASSERT_EQ(copy.openSet.size(), 3u);
        EXPECT_EQ(copy.openSet.front(), &copy.vertices.back());
        EXPECT_EQ(*std::next(copy.openSet.begin()), &copy.vertices.front());
    }
}

TEST(ModelCopy, ScalarsFlagsAndTheEmbeddedParts) {
    Polyhedron source, copy;
    ASSERT_EQ(loadObjText(source, testsupport::cubeObj(2.0)), 0);
    source.prepared = true;
    // minPerimeter is set differently on each side, to show that assignment keeps the
    // destination's value (9) rather than taking the source's (11).
    source.area = 12.5;
    source.minPerimeter = 11;
    copy.minPerimeter = 9;
    // The copy is given allocated solver arrays, a ready flag and a built crease pattern, so the
    // assignment has state of its own to reset.
    captureStdout([&] { ASSERT_TRUE(copy.solver.allocate()); });
    copy.solver.anglesReady = true;
    copy.creasePattern.attachModel(&copy);
    copy.creasePattern.built = true;
    copy.creasePattern.vertices.push_back(PatternVertex());
    // This is a source link into the destination's own pattern; the copy must drop it rather than
    // keep it.
    source.halfEdges.front().patternVertex = &copy.creasePattern.vertices.front();

    copy = source;
    EXPECT_FALSE(copy.prepared);
    EXPECT_EQ(copy.minPerimeter, 9);
    EXPECT_EQ(copy.area, 12.5);
    EXPECT_EQ(copy.bboxMax.x, source.bboxMax.x);
    EXPECT_EQ(copy.bboxMin.z, source.bboxMin.z);
    EXPECT_EQ(copy.numVertices, 8);
    EXPECT_EQ(copy.numEdges, 12);
    EXPECT_EQ(copy.numInteriorEdges, source.numInteriorEdges);
    EXPECT_EQ(copy.numFaces, 6);

    EXPECT_FALSE(copy.solver.allocated);
    EXPECT_TRUE(copy.solver.edgeAngles.empty());
    EXPECT_EQ(copy.solver.model, &copy);
    EXPECT_TRUE(copy.solver.anglesReady) << "readiness flags survive the copy";
    EXPECT_FALSE(copy.creasePattern.built);
    EXPECT_EQ(copy.creasePattern.model, nullptr);
    EXPECT_TRUE(copy.creasePattern.vertices.empty());
    EXPECT_EQ(copy.halfEdges.front().patternVertex, nullptr) << "would lead into another pattern";
    EXPECT_EQ(source.solver.model, &source);
    EXPECT_TRUE(source.prepared) << "the source is not changed";
}

TEST(ModelCopy, ReplacesAnotherSurfaceAndOutlivesItsSource) {
    Polyhedron copy;
    // copy already holds a tetrahedron, so the assignment must replace its elements rather than
    // append to them.
    ASSERT_EQ(loadObjText(copy, testsupport::tetrahedronObj()), 0);
    auto source = std::make_unique<Polyhedron>();
    ASSERT_EQ(loadObjText(*source, testsupport::octahedronObj()), 0);
    const size_t halfEdges = source->halfEdges.size(), perimeter = source->perimeter.size();
    copy = *source;
    // Freeing the source leaves any link the copy still had into it dangling, which the walks
    // below would reach.
    source.reset();

    EXPECT_EQ(copy.vertices.size(), 6u);
    EXPECT_EQ(copy.faces.size(), 8u);
    EXPECT_EQ(copy.halfEdges.size(), halfEdges);
    // Walking every link of the copy touches no freed memory.
    EXPECT_EQ(foreignLink(copy), "");
    for (const Face& f : copy.faces) {
        int corners = 0;
        const HalfEdge* h = f.edge;
        do {
            EXPECT_EQ(h->face, &f);
            EXPECT_EQ(h->pair->pair, h);
            h = h->next;
        } while (h != f.edge && ++corners < 10);
        EXPECT_EQ(corners, 2);
    }
    ASSERT_EQ(copy.perimeter.size(), perimeter);
    for (auto it = copy.perimeter.begin(); it != copy.perimeter.end(); ++it) {
        // The last entry wraps around to the first, so the closing joint of the cycle is checked
        // too.
        auto next = std::next(it) == copy.perimeter.end() ? copy.perimeter.begin() : std::next(it);
        // The head of each entry must be the tail of the next, since the tail of a half-edge is
        // the head of its prev.
        EXPECT_EQ((*it)->vert, (*next)->prev->vert) << "perimeter broken";
    }
    // Recounting on the copy alone still gives 8 faces, so its lists are complete without the
    // source.
    copy.numberElements();
    EXPECT_EQ(copy.numFaces, 8);
}

// Putting the undeveloped model back, as the Cut and Flood tools do on a
// developed one, either completes or leaves the developed model exactly as
// it was: its records and links, its layout, its solver and its crease
// pattern. (Half copied, a vertex's edges no longer matched its half-edges.)
TEST(ModelCopy, PuttingTheUndevelopedModelBackCompletesOrChangesNothing) {
    testsupport::StepUnderTest step;
    step.setup = [](Polyhedron& w, Polyhedron& b) {
        ASSERT_EQ(loadObjText(w, testsupport::cubeObj()), 0);
        SolverOptions options;
        options.creasePatternOn = true;
        captureStdout([&] {
            // w ends up developed, and b holds the model as it was before developing. The crease
            // pattern is built so that a restore has a pattern to discard.
            ASSERT_TRUE(developFirst(w, b));
            creasePatternTick(w, options);
        });
        ASSERT_TRUE(w.creasePattern.built);
    };
    step.run = [](Polyhedron& w, Polyhedron& b) {
        // If the restore is refused, nothing is checked here. Comparing step.state is then what
        // shows w was left as it was.
        if (!w.restoreFrom(b)) return;
        testsupport::AllocationsUncounted checking;
        // The records, links and cut of the backup; its solver's flags are not copied.
        auto records = [](const Polyhedron& m) {
            const std::string d = testsupport::designOf(m);
            // Everything from the solver section on is cut off. If the marker is missing, find
            // gives npos and substr keeps the whole text.
            return d.substr(0, d.find("\nsolver "));
        };
        EXPECT_EQ(records(w), records(b));
        EXPECT_FALSE(w.creasePattern.built);
        EXPECT_EQ(foreignLink(w), "");
    };
    step.state = [](const Polyhedron& w) { return testsupport::designOf(w); };
    // The helper's result must be above zero; a result of zero fails the test.
    EXPECT_GT(testsupport::expectEachAllocationFailureRefusedOrMadeUpFor(
                  step, "not enough memory to put the undeveloped model back"),
              0);
}
