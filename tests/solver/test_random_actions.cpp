#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <list>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "model/oripoly.h"
#include "solver/pipeline.h"
#include "solver/steering.h"
#include "support/test_support.h"

// Random sequences of what a user does to a design, with memory running out
// now and then: at one allocation, or from one on for the rest of the
// action. Whatever is refused, no exception leaves the core, the model stays
// whole, the solver's storage fits the model it holds, and a save is either
// refused with its line or written whole. A fixed seed makes every run the
// same sequence.

using testsupport::captureStdout;

namespace {

struct Session {
    Polyhedron working, backup;
    bool developed = false;
    SolverOptions options;
    std::mt19937 random;
    std::string path;

    Session(const std::string& obj, unsigned seed) : random(seed), path(testsupport::tempPath("random.dxf")) {
        EXPECT_EQ(testsupport::loadObjText(working, obj), 0);
    }

    int below(int n) { return n > 0 ? (int)(random() % (unsigned)n) : 0; }
    double between(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); }
    bool chance(double p) { return between(0.0, 1.0) < p; }

    template <class List>
    typename List::value_type* any(List& list) {
        if (list.empty()) return nullptr;
        auto it = list.begin();
        std::advance(it, below((int)list.size()));
        return &*it;
    }

    HalfEdge* innerEdge() {
        for (int tries = 0; tries < 20; ++tries) {
            HalfEdge* h = any(working.halfEdges);
            if (h && !h->onCut && h->face && h->pair && h->pair->face) return h;
        }
        return nullptr;
    }

    // An edge of the cut between two faces: a click there deletes its branch.
    HalfEdge* cutEdge() {
        for (int tries = 0; tries < 20; ++tries) {
            HalfEdge* h = any(working.halfEdges);
            if (h && h->onCut && h->face && h->pair && h->pair->face) return h;
        }
        return nullptr;
    }

    HalfEdge* twoSidedFace() {
        for (HalfEdge& h : working.halfEdges)
            if (h.face && h.next->next == &h && !h.onCut && !h.next->onCut) return &h;
        return nullptr;
    }

    double size() { return working.lengthScale(); }
};

// A save that went through wrote the whole file; one refused left none.
void expectWholeFileOrNone(const std::string& path, int result) {
    const std::string dxf = testsupport::readFile(path);
    if (result != 0) {
        EXPECT_EQ(dxf, "");
        return;
    }
    const std::string end = "  0\nENDSEC\n  0\nEOF\n";
    ASSERT_GE(dxf.size(), end.size());
    EXPECT_EQ(dxf.substr(dxf.size() - end.size()), end);
}

struct Action {
    const char* name;
    void (*run)(Session& s);
};

// A Cut or Flood click on a developed model first puts the undeveloped model
// back (the user having agreed); the edit is made only once that is done.
bool undeveloped(Session& s) {
    if (s.developed && s.working.restoreFrom(s.backup)) s.developed = false;
    return !s.developed;
}

// Each as the window calls it.
const Action kActions[] = {
    {"Develop",
     [](Session& s) {
         if (s.developed)
             developAgain(s.working);
         else
             s.developed = developFirst(s.working, s.backup);
     }},
    {"idle step",
     [](Session& s) {
         if (s.developed) idleStep(s.working, s.options, s.chance(0.5));
     }},
    {"crease-pattern tick",
     [](Session& s) {
         if (s.developed) creasePatternTick(s.working, s.options);
     }},
    {"Move",
     [](Session& s) {
         Face* f = s.any(s.working.faces);
         if (!s.developed || !f) return;
         f->dragStart = f->translation;
         std::list<Face*> moving;
         {
             // The window's pick list is there before the drag.
             testsupport::AllocationsUncounted aside;
             moving.push_back(f);
         }
         for (int i = 1; i <= 3; ++i) dragFaces(s.working, moving, s.size() * Vec2(0.02 * i, -0.01 * i));
     }},
    {"Explode",
     [](Session& s) {
         if (!s.developed) return;
         const double sign = s.chance(0.5) ? 1.0 : -1.0;
         for (int i = 0; i < 3; ++i)
             explodeAt(s.working, s.size() * Vec2(s.between(-1, 1), s.between(-1, 1)), sign, 4.0 * s.size());
     }},
    {"Split ETM",
     [](Session& s) {
         if (HalfEdge* h = s.developed ? s.innerEdge() : nullptr) s.working.splitEtmEdge(h);
     }},
    {"join",
     [](Session& s) {
         if (HalfEdge* h = s.developed ? s.twoSidedFace() : nullptr) s.working.mergeSplitEdge(h);
     }},
    {"Split extrawide tucks",
     [](Session& s) {
         if (!s.developed) return;
         if (s.options.angleCondition)
             s.working.splitWideTucksWithAngleCondition();
         else
             s.working.splitWideTucks();
     }},
    {"Save",
     [](Session& s) {
         if (!s.developed) return;
         std::remove(s.path.c_str());
         const int result = savePattern(s.working, s.options, 1.0, 0.0, s.path.c_str());
         testsupport::AllocationsUncounted aside;
         expectWholeFileOrNone(s.path, result);
     }},
    {"Cut or Flood",
     [](Session& s) {
         if (!undeveloped(s)) return;
         Face* f = s.any(s.working.faces);
         switch (s.below(4)) {
             case 0:
                 if (HalfEdge* h = s.innerEdge()) s.working.addCutPath(h);
                 break;
             case 1:
                 if (HalfEdge* h = s.cutEdge()) s.working.deleteCutBranch(h);
                 break;
             case 2:
                 if (f) s.working.moveCutAcrossFace(f);
                 break;
             default:
                 if (f) s.working.floodFromFace(f);
         }
     }},
    {"options",
     [](Session& s) {
         s.options.avoidIntersection = s.chance(0.8);
         s.options.angleCondition = s.chance(0.4);
         s.options.creasePatternOn = s.chance(0.5);
     }},
};

// Memory back: the design as every command expects to find it.
void expectWhole(Session& s, const std::string& out) {
    Polyhedron& m = s.working;
    EXPECT_EQ(captureStdout([&] { m.checkTopology(); }), "");
    const LayoutSolver& solver = m.solver;
    if (solver.allocated) {
        EXPECT_EQ(solver.numEdges, m.numEdges) << out;
        EXPECT_EQ(solver.numFaces, m.numFaces) << out;
        EXPECT_EQ(solver.tuckWidths.size(), (size_t)solver.numEdges) << out;
        for (const HalfEdge& h : m.halfEdges) ASSERT_LT(h.edgeIndex, solver.numEdges) << out;
    }
    if (m.creasePattern.built) {
        EXPECT_EQ(m.creasePattern.model, &m);
    }
}

// Runs one action with memory failing as chance has it: not at all, at one
// allocation, or from one on. Returns what it printed.
std::string runShort(Session& s, const Action& action) {
    const double pick = s.between(0.0, 1.0);
    // Steps allocate from a few dozen times (a Move) to thousands (Develop).
    const long nth = (long)std::exp(s.between(0.0, std::log(3000.0)));
    bool escaped = false;
    const std::string out = captureStdout([&] {
        std::unique_ptr<testsupport::FailingAllocation> once;
        std::unique_ptr<testsupport::FailingAllocationsFrom> onward;
        if (pick < 0.3)
            once.reset(new testsupport::FailingAllocation(nth));
        else if (pick < 0.5)
            onward.reset(new testsupport::FailingAllocationsFrom(nth));
        try {
            action.run(s);
        } catch (const std::bad_alloc&) {
            escaped = true;
        }
    });
    EXPECT_FALSE(escaped) << action.name << "\n" << out;
    return out;
}

TEST(RandomActions, MemoryFailingNowAndThenLeavesEveryDesignWhole) {
    const std::string models[] = {testsupport::sphereObj(0), testsupport::openGridObj(3),
                                  testsupport::cubeObj()};
    unsigned seed = 7;
    for (const std::string& obj : models) {
        for (int run = 0; run < 4; ++run) {
            Session s(obj, ++seed);
            for (int step = 0; step < 200; ++step) {
                // An undeveloped model (after a cut edit) is soon developed again,
                // so that most actions find a layout to work on.
                const Action& action = !s.developed && s.chance(0.3)
                                           ? kActions[0]
                                           : kActions[s.below((int)(sizeof kActions / sizeof kActions[0]))];
                SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " +
                             action.name);
                const std::string out = runShort(s, action);
                expectWhole(s, out);
                if (::testing::Test::HasFailure()) return;
            }
            if (!s.developed) continue;
            // Memory back, Develop again solves the design and it saves whole.
            std::string out = captureStdout([&] { developAgain(s.working); });
            EXPECT_TRUE(s.working.solver.allocated) << out;
            std::remove(s.path.c_str());
            int result = -1;
            out =
                captureStdout([&] { result = savePattern(s.working, s.options, 1.0, 0.0, s.path.c_str()); });
            // With memory back only a layout that is not finite is refused.
            if (result != 0) {
                EXPECT_NE(out.find("could not save the crease pattern to " + s.path +
                                   ": a tuck width or a face position is not finite"),
                          std::string::npos)
                    << out;
            }
            expectWholeFileOrNone(s.path, result);
        }
    }
}

}  // namespace
