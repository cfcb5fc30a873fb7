/*
 * Builds small crease patterns and laid-out models by hand for tests, and checks that a pattern's
 * half-edge links agree. HandPattern makes corners, each tied both ways to a new model half-edge
 * on its one sheet face, then rings of pattern half-edges around chosen corners. closeOutside
 * belongs after the last ring, since it gives every side still unpaired a partner on one new
 * outside face. patternFault walks all records and names the first broken link, or returns an
 * empty string. The model helpers load OBJ text, mark open edges as cut, place faces on a grid,
 * build the pattern in a fixed order and pick tucks that can be split.
 */
#include "creasepattern/pattern_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "support/test_support.h"

namespace patternfixtures {

// The single sheet face is what every corner's model half-edge points at, so corner relies on it
// being there.
HandPattern::HandPattern() { sheet.push_back(Face()); }

PatternVertex* HandPattern::corner(double x, double y) {
    modelEdges.push_back(HalfEdge());
    HalfEdge* X = &modelEdges.back();
    X->face = &sheet.front();
    X->corner = Vec2(x, y);
    cp.vertices.push_front(PatternVertex());
    PatternVertex* v = &cp.vertices.front();
    v->owner = &cp;
    v->pos = Vec2(x, y);
    v->modelHalfEdge = X;
    X->patternVertex = v;
    return v;
}

// Side i ends at corners[(i + 1) % n], so it runs from corners[i] to the next corner: for corners
// a, b, c the sides are a→b, b→c and c→a. Sides are left unpaired, and f->edge is the side leaving
// the first corner.
PatternFace* HandPattern::ring(const std::vector<PatternVertex*>& corners, char kind) {
    cp.faces.push_front(PatternFace());
    PatternFace* f = &cp.faces.front();
    f->owner = &cp;
    f->kind = kind;
    size_t n = corners.size();
    std::vector<PatternHalfEdge*> sides(n);
    for (size_t i = 0; i < n; ++i) {
        cp.halfEdges.push_front(PatternHalfEdge());
        sides[i] = &cp.halfEdges.front();
        sides[i]->owner = &cp;
        sides[i]->face = f;
        sides[i]->vert = corners[(i + 1) % n];
    }
    for (size_t i = 0; i < n; ++i) {
        sides[i]->next = sides[(i + 1) % n];
        sides[(i + 1) % n]->prev = sides[i];
    }
    f->edge = sides[0];
    return f;
}

// Collects the open sides before adding any, so the new partners, which are paired at once, are
// not themselves taken as open.
PatternFace* HandPattern::closeOutside(char kind) {
    std::vector<PatternHalfEdge*> open;
    for (PatternHalfEdge& h : cp.halfEdges)
        if (!h.pair) open.push_back(&h);
    cp.faces.push_front(PatternFace());
    PatternFace* outside = &cp.faces.front();
    outside->owner = &cp;
    outside->kind = kind;
    std::vector<PatternHalfEdge*> partners;
    for (PatternHalfEdge* h : open) {
        cp.halfEdges.push_front(PatternHalfEdge());
        PatternHalfEdge* o = &cp.halfEdges.front();
        o->owner = &cp;
        o->face = outside;
        // The partner ends at h's tail, h->prev->vert, so it runs opposite h and starts at h's
        // head.
        o->vert = h->prev->vert;
        pairSides(o, h);
        partners.push_back(o);
    }
    // The partner that follows o starts where o ends.
    for (PatternHalfEdge* o : partners)
        for (PatternHalfEdge* n : partners)
            if (n->pair->vert == o->vert) {
                // A partner n starts at the head of its pair, so it follows o when that equals o's
                // head; if several match, the last one in list order is kept.
                o->next = n;
                n->prev = o;
            }
    // With no open sides the outside face gets no edge, which patternFault reports as a face
    // without its own edge.
    outside->edge = partners.empty() ? nullptr : partners.front();
    return outside;
}

// Walks f's cycle once; a side's tail is the head of its prev. Returns null when no side of f runs
// from tail to head.
PatternHalfEdge* sideBetween(PatternFace* f, const PatternVertex* tail, const PatternVertex* head) {
    PatternHalfEdge* s = f->edge;
    do {
        if (s->vert == head && s->prev->vert == tail) return s;
        s = s->next;
    } while (s != f->edge);
    return nullptr;
}

void pairSides(PatternHalfEdge* a, PatternHalfEdge* b) {
    a->pair = b;
    b->pair = a;
}

std::string patternFault(const CreasePattern& cp) {
    std::set<const void*> verts, edges, faces;
    for (const PatternVertex& v : cp.vertices) verts.insert(&v);
    for (const PatternHalfEdge& h : cp.halfEdges) edges.insert(&h);
    for (const PatternFace& f : cp.faces) faces.insert(&f);
    // Null counts as known, so optional links pass the membership test and are judged by the
    // checks that follow.
    auto known = [](const std::set<const void*>& s, const void* p) { return p == nullptr || s.count(p); };

    std::ostringstream out;
    int index = 0;
    for (const PatternHalfEdge& h : cp.halfEdges) {
        out.str("");
        out << "half-edge #" << index++ << ": ";
        if (h.owner != &cp) return out.str() + "wrong owner";
        if (!h.vert || !known(verts, h.vert)) return out.str() + "head missing or foreign";
        if (!known(edges, h.pair) || !known(edges, h.next) || !known(edges, h.prev) || !known(faces, h.face))
            return out.str() + "link to a record outside the pattern";
        if (!h.pair || h.pair == &h || h.pair->pair != &h) return out.str() + "unpaired";
        if (h.next && h.next->prev != &h) return out.str() + "next.prev is not itself";
        if (h.prev && h.prev->next != &h) return out.str() + "prev.next is not itself";
        if (h.face && (!h.next || !h.prev)) return out.str() + "faced half-edge off its cycle";
        if (h.next && h.next->face != h.face) return out.str() + "next in another face";
        // A half-edge's tail is its prev's head, and its pair must end there.
        if (h.prev && h.pair->vert != h.prev->vert) return out.str() + "pair does not end at the tail";
        // The flag must be true exactly when this side or its pair has no face.
        if (h.boundary != (!h.face || !h.pair->face)) return out.str() + "boundary flag wrong";
    }
    for (const PatternFace& f : cp.faces) {
        if (!f.edge || f.edge->face != &f) return "face without its own edge";
        size_t n = 0;
        const PatternHalfEdge* s = f.edge;
        do {
            if (s->face != &f) return "face cycle leaves its face";
            s = s->next;
            // A walk longer than the pattern's half-edge count must be looping without reaching
            // f.edge again.
            if (++n > cp.halfEdges.size()) return "face cycle does not close";
        } while (s != f.edge);
        size_t claimed = 0;
        // Comparing the number of half-edges that name f with the cycle length catches records
        // that claim f but lie off its cycle.
        for (const PatternHalfEdge& h : cp.halfEdges) claimed += h.face == &f;
        if (claimed != n) return "half-edges claim a face they are not on";
    }
    for (const PatternVertex& v : cp.vertices) {
        if (!known(edges, v.polygonEdge) || !known(edges, v.vtmEdge))
            return "corner links outside the pattern";
        if (v.polygonEdge && v.polygonEdge->prev->vert != &v) return "polygon edge does not leave its corner";
        if (v.vtmEdge && v.vtmEdge->prev->vert != &v) return "VTM edge does not leave its corner";
    }
    return "";
}

void placeFaces(Polyhedron& model) {
    int i = 0;
    for (Face& f : model.faces) {
        // Seven faces to a row, three units apart: the ninth face (i = 8) goes to (3, 3).
        f.translation = Vec2(3.0 * (i % 7), 3.0 * (i / 7));
        ++i;
    }
    for (HalfEdge& h : model.halfEdges)
        if (h.face) h.corner = Vec2(h.vert->pos.x, h.vert->pos.y + 0.5 * h.vert->pos.z);
    for (HalfEdge& h : model.halfEdges) {
        const HalfEdge* faced = h.face ? &h : h.pair;
        Vec2 d = faced->corner - faced->prev->corner;
        // A half-edge without a face takes the reverse of its pair's direction, so each pair
        // points both ways along one edge.
        h.direction = h.face ? d : -d;
        h.direction.normalize();
    }
}

int loadLaidOut(Polyhedron& model, const std::string& objText) {
    int result = testsupport::loadObjText(model, objText);
    if (result != 0) return result;
    // Every open edge starts on the cut, before numbering and placement.
    for (HalfEdge& h : model.halfEdges) h.onCut = !h.face || !h.pair->face;
    model.numberElements();
    placeFaces(model);
    return 0;
}

void buildPattern(Polyhedron& model) {
    CreasePattern& cp = model.creasePattern;
    cp.attachModel(&model);
    cp.model = &model;
    cp.buildPolygons();
    cp.buildVertexMolecules();
    cp.buildEdgeMolecules();
    cp.closePatternBoundary();
    cp.built = true;
}

void restAndTick(Polyhedron& working, const SolverOptions& options) {
    // An assertion failure returns from this function at once, so ticking happens only after the
    // layout rests.
    ASSERT_GE(testsupport::idleUntilRest(working, options, 5000), 0);
    int ticks = 0;
    // Ticks until creasePatternTick reports nothing more to do, failing if that takes a hundred
    // ticks.
    while (creasePatternTick(working, options) && ++ticks < 100) {
    }
    ASSERT_LT(ticks, 100);
}

namespace {

bool splittableTuck(const HalfEdge& h) {
    // A face counts as a polygon only if its cycle has more than two sides, so two-sided faces are
    // excluded.
    auto polygon = [](const Face* f) { return f && f->edge->next->next != f->edge; };
    return !h.onCut && polygon(h.face) && h.pair && polygon(h.pair->face);
}

}  // namespace

HalfEdge* splittable(Polyhedron& model, int n) {
    // n is zero-based: n = 0 returns the first splittable tuck in list order, and null if there
    // are n or fewer.
    for (HalfEdge& h : model.halfEdges)
        if (splittableTuck(h) && n-- == 0) return &h;
    return nullptr;
}

std::vector<HalfEdge*> widestSplittable(Polyhedron& model, size_t count) {
    std::vector<HalfEdge*> tucks;
    // Only tucks with a positive edgeSign are kept, so each edge enters the list at most once.
    for (HalfEdge& h : model.halfEdges)
        if (splittableTuck(h) && model.solver.edgeSign(&h) > 0) tucks.push_back(&h);
    const std::vector<double>& widths = model.solver.tuckWidths;
    std::sort(tucks.begin(), tucks.end(), [&](const HalfEdge* a, const HalfEdge* b) {
        return widths[a->edgeIndex] > widths[b->edgeIndex];
    });
    // Asking for more tucks than there are returns all of them, widest first.
    tucks.resize(std::min(count, tucks.size()));
    return tucks;
}

int countFaces(const CreasePattern& cp, char kind) {
    int n = 0;
    for (const PatternFace& f : cp.faces) n += f.kind == kind;
    return n;
}

bool isFiniteVec(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

int countCorners(const Face& f) {
    int n = 0;
    const HalfEdge* X = f.edge;
    do ++n, X = X->next;
    while (X != f.edge);
    return n;
}

}  // namespace patternfixtures
