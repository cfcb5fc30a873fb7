#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "creasepattern/face_overlaps.h"
#include "creasepattern/pattern_fixtures.h"
#include "model/oripoly.h"
#include "support/test_support.h"

using patternfixtures::countCorners;
using patternfixtures::loadLaidOut;

namespace {

// The lowest corner of a face laid out at its model position.
Vec2 lowCorner(const Face& f) {
    Vec2 low = f.edge->corner;
    const HalfEdge* X = f.edge;
    do {
        low = Vec2(std::min(low.x, X->corner.x), std::min(low.y, X->corner.y));
        X = X->next;
    } while (X != f.edge);
    return low;
}

// Flat faces laid out on the sheet where they lie in the model.
void loadFlat(Polyhedron& model, const std::vector<Vec3>& points,
              const std::vector<std::vector<int>>& faces) {
    ASSERT_EQ(loadLaidOut(model, testsupport::objInModelCoordinates(points, faces)), 0);
    for (Face& f : model.faces) f.translation = Vec2(0.0, 0.0);
}

}  // namespace

// An L-shaped hexagon and a unit square beside its foot. The L is not
// convex: a square in its notch lies within its hull, and within a fan of
// triangles from some of its corners, but covers none of it. The L's cycle
// starts at each of its corners in turn.
TEST(FaceOverlaps, ASquareAboutAnLShapedFace) {
    const std::vector<Vec3> points = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0},
                                      {1, 2, 0}, {0, 2, 0}, {3, 0, 0}, {3, 1, 0}};
    std::vector<std::vector<std::vector<int>>> starts;
    std::vector<int> L = {0, 1, 2, 3, 4, 5};
    for (size_t i = 0; i < L.size(); ++i) {
        starts.push_back({L, {1, 6, 7, 2}});
        std::rotate(L.begin(), L.begin() + 1, L.end());
    }
    const double tolerance = CreasePattern::tolerance * 1.5;  // the length scale is half the 3 wide
    const struct {
        const char* name;
        Vec2 moved;  // the square's translation
        long pairs;
    } cases[] = {
        {"sharing the side between them", Vec2(0, 0), 0},
        {"pushed half its side into the foot", Vec2(-0.5, 0), 1},
        {"pushed in by half the tolerance", Vec2(-0.5 * tolerance, 0), 0},
        {"pushed in by twice the tolerance", Vec2(-2 * tolerance, 0), 1},
        {"in the notch", Vec2(-1, 1), 0},
        {"in the notch, over its inner corner", Vec2(-1.25, 0.75), 1},
        {"lying on the upright", Vec2(-2.5, 1.5), 1},
        {"far off", Vec2(10, 10), 0},
    };
    for (const auto& faces : starts)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", the L from corner " + std::to_string(faces[0][0]));
            Polyhedron model;
            ASSERT_NO_FATAL_FAILURE(loadFlat(model, points, faces));
            for (Face& f : model.faces)
                if (countCorners(f) == 4) f.translation = c.moved;
            EXPECT_EQ(countOverlappingFacePairs(model), c.pairs);
        }

    // A face squeezed flat covers no paper, wherever it lies.
    Polyhedron model;
    ASSERT_NO_FATAL_FAILURE(loadFlat(model, points, starts[0]));
    for (Face& f : model.faces) {
        if (countCorners(f) != 4) continue;
        HalfEdge* X = f.edge;
        double t = 0.0;
        do {
            X->corner = Vec2(0.2 + t, 0.5 + t);
            t += 0.3;
            X = X->next;
        } while (X != f.edge);
    }
    EXPECT_EQ(countOverlappingFacePairs(model), 0);
}

// Many faces: each pair is found once, and only where faces meet.
TEST(FaceOverlaps, AGridOfSquares) {
    const int k = 5;
    std::vector<Vec3> points;
    std::vector<std::vector<int>> squares;
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i) points.push_back(Vec3(i, j, 0));
    auto id = [&](int i, int j) { return j * (k + 1) + i; };
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i)
            squares.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)});

    const struct {
        const char* name;
        std::function<Vec2(int i, int j)> moved;
        long pairs;
    } cases[] = {
        {"side by side", [](int, int) { return Vec2(0, 0); }, 0},
        {"all on one spot", [](int i, int j) { return Vec2(-i, -j); }, k * k * (k * k - 1) / 2},
        // Four columns have a right neighbour, two or three of their squares odd.
        {"every other square slid half a side onto its right neighbour",
         [](int i, int j) { return Vec2((i + j) % 2 && i + 1 < k ? 0.5 : 0.0, 0); }, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Polyhedron model;
        ASSERT_NO_FATAL_FAILURE(loadFlat(model, points, squares));
        for (Face& f : model.faces) {
            const Vec2 low = lowCorner(f);
            f.translation = c.moved((int)std::lround(low.x), (int)std::lround(low.y));
        }
        EXPECT_EQ(countOverlappingFacePairs(model), c.pairs);
    }
}
