#include <gtest/gtest.h>

#include <string>

#include "creasepattern/face_overlaps.h"
#include "model/oripoly.h"
#include "solver/pipeline.h"
#include "support/test_support.h"

// Models whose faces of five or eight corners leave the translations no
// freedom (the dodecahedron: 2F - E = 0 on the cut-open model) or little
// (the octagonal prism): the idle steps stop with faces still overlapping.
// The console says so once per stop, and Save says so of what it writes.

using testsupport::captureStdout;

namespace {

const int kStepCap = 4000;

struct Model {
    const char* name;
    std::string obj;
    bool overlapsAtStop;
};

// Idle steps as the window takes them, the stronger weights until one
// converges, up to the first that leaves the layout where it was; returns
// its number, or -1 when none does within the cap.
int idleUntilStop(Polyhedron& working, bool& converging) {
    for (int i = 1; i <= kStepCap; ++i) {
        IdleStepResult r = idleStep(working, SolverOptions(), converging);
        if (converging && r.converged) converging = false;
        if (!r.moved) return i;
    }
    return -1;
}

std::string stopLine(long pairs) {
    return "layout stopped with " + std::to_string(pairs) +
           " pairs of placed faces overlapping: its faces leave the tucks too little freedom to remove "
           "them; split tucks (Split ETM, or Model > Split extrawide tucks) or use a model of triangles\n";
}

}  // namespace

TEST(OverlapLines, ALayoutThatStopsOverlappingSaysSoOncePerStop) {
    const Model models[] = {{"dodecahedron", testsupport::dodecahedronObj(), true},
                            {"octagonal prism", testsupport::cappedCylinderObj(8, false), true},
                            // The same pentagons cut into triangles converge.
                            {"dodecahedron of triangles", testsupport::dodecahedronObj(true), false}};
    for (const Model& m : models) {
        SCOPED_TRACE(m.name);
        Polyhedron working, backup;
        ASSERT_EQ(testsupport::loadObjText(working, m.obj), 0);
        captureStdout([&] { ASSERT_TRUE(developFirst(working, backup)); });
        bool converging = true;
        std::string out = captureStdout([&] {
            ASSERT_GT(idleUntilStop(working, converging), 0);
            // The window waits, and the timer's ticks bring idle events all the same.
            for (int i = 0; i < 20; ++i) idleStep(working, SolverOptions(), converging);
        });
        const long pairs = countOverlappingFacePairs(working);
        if (!m.overlapsAtStop) {
            EXPECT_FALSE(converging);
            EXPECT_EQ(pairs, 0);
            EXPECT_EQ(out.find("overlap"), std::string::npos) << out;
            continue;
        }
        EXPECT_TRUE(converging) << "no convergence at the stop";
        EXPECT_GT(pairs, 1);
        EXPECT_EQ(out, stopLine(pairs));

        // The Explode brush takes the layout off the stop; the steps bring it
        // back, and the next stop is said again.
        Vec2 at = working.faces.front().translation;
        ASSERT_TRUE(working.solver.fattenAt(at, 1.0, 4.0 * working.lengthScale()));
        working.solver.layoutFaces();
        working.solver.centreLayout();
        out = captureStdout([&] {
            ASSERT_GT(idleUntilStop(working, converging), 0);
            for (int i = 0; i < 20; ++i) idleStep(working, SolverOptions(), converging);
        });
        EXPECT_EQ(out, stopLine(countOverlappingFacePairs(working)));
    }
}

// Save of a design in progress writes the file all the same, and says how
// many pairs overlap; a layout without overlaps saves without a word.
TEST(OverlapLines, SaveSaysThatTheDrawingDoesNotFold) {
    const Model models[] = {{"dodecahedron", testsupport::dodecahedronObj(), true},
                            {"octagonal prism", testsupport::cappedCylinderObj(8, false), true},
                            {"dodecahedron of triangles", testsupport::dodecahedronObj(true), false}};
    for (const Model& m : models)
        for (bool lines : {true, false}) {
            SCOPED_TRACE(std::string(m.name) + (lines ? ", crease lines" : ", molecules"));
            const std::string path = testsupport::writeTempFile("overlapping.dxf", "the file saved before\n");
            Polyhedron working, backup;
            ASSERT_EQ(testsupport::loadObjText(working, m.obj), 0);
            SolverOptions options;
            options.creasePatternOn = lines;
            bool converging = true;
            captureStdout([&] {
                ASSERT_TRUE(developFirst(working, backup));
                ASSERT_GT(idleUntilStop(working, converging), 0);
                creasePatternTick(working, options);
            });
            int result = -1;
            std::string out =
                captureStdout([&] { result = savePattern(working, options, 1.0, 0.0, path.c_str()); });
            EXPECT_EQ(result, 0);
            const std::string file = testsupport::readFile(path);
            EXPECT_NE(file.find("Polygon"), std::string::npos);
            EXPECT_EQ(file.substr(file.size() - 4), "EOF\n");
            if (!m.overlapsAtStop) {
                EXPECT_EQ(out, "");
                continue;
            }
            const long pairs = countOverlappingFacePairs(working);
            EXPECT_GT(pairs, 1);
            EXPECT_EQ(out,
                      "saved " + path + " with " + std::to_string(pairs) +
                          " pairs of placed faces overlapping: the drawing does not fold as it stands\n");
        }
}
