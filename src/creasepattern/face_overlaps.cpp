#include "creasepattern/face_overlaps.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "creasepattern/cell_grid.h"
#include "creasepattern/sheet_geometry.h"
#include "model/oripoly.h"

namespace {

using Ring = std::vector<Vec2>;

// The placed faces as convex rings, counter-clockwise on the sheet, one
// after another in `corners`: a face itself, or the triangles of one that is
// not convex.
struct PlacedFaces {
    std::vector<Vec2> corners;
    std::vector<size_t> ringStarts = {0};  // ring r: corners from ringStarts[r] to ringStarts[r + 1]
    std::vector<size_t> firstRings = {0};  // face f: rings from firstRings[f] to firstRings[f + 1]
    std::vector<sheet::Segment> boxes;

    size_t count() const { return boxes.size(); }
    void addRing(const Vec2* begin, const Vec2* end) {
        corners.insert(corners.end(), begin, end);
        ringStarts.push_back(corners.size());
    }
};

double length(const Vec2& v) { return std::sqrt(sheet::dot(v, v)); }

double twiceArea(const Ring& ring) {
    double sum = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) sum += sheet::cross(ring[i], ring[(i + 1) % ring.size()]);
    return sum;
}

double perimeter(const Ring& ring) {
    double sum = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) sum += length(ring[(i + 1) % ring.size()] - ring[i]);
    return sum;
}

// The face's corners on the sheet, a corner repeated by the next one left
// out; empty when one is not finite or the cycle does not close.
void ringOf(const Face& f, size_t limit, Ring& ring) {
    ring.clear();
    const HalfEdge* X = f.edge;
    do {
        const Vec2 p = sheet::sheetPosition(X);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) break;
        if (ring.empty() || p.x != ring.back().x || p.y != ring.back().y) ring.push_back(p);
        X = X->next;
    } while (X && X != f.edge && ring.size() <= limit);
    if (X != f.edge) ring.clear();
    while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
        ring.pop_back();
}

bool turnsLeft(const Vec2& a, const Vec2& b, const Vec2& c) {
    const Vec2 u = b - a, v = c - b;
    return sheet::cross(u, v) >= -1e-12 * length(u) * length(v);
}

bool isConvex(const Ring& ring) {
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i)
        if (!turnsLeft(ring[i], ring[(i + 1) % n], ring[(i + 2) % n])) return false;
    return true;
}

bool inTriangle(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c) {
    return sheet::cross(b - a, p - a) >= 0.0 && sheet::cross(c - b, p - b) >= 0.0 &&
           sheet::cross(a - c, p - c) >= 0.0;
}

// The triangles of a counter-clockwise ring, ears clipped one by one. Only
// the two corners beside a clipped ear can change whether they are ears, so
// the whole costs the square of the corners, not their cube.
void addEarTriangles(const Ring& ring, PlacedFaces& placed) {
    const size_t n = ring.size();
    std::vector<size_t> prev(n), next(n);
    for (size_t i = 0; i < n; ++i) prev[i] = (i + n - 1) % n, next[i] = (i + 1) % n;
    auto isEar = [&](size_t i) {
        const Vec2 &a = ring[prev[i]], &b = ring[i], &c = ring[next[i]];
        if (sheet::cross(b - a, c - b) <= 0.0) return false;
        for (size_t j = next[next[i]]; j != prev[i]; j = next[j])
            if (inTriangle(ring[j], a, b, c)) return false;
        return true;
    };
    auto clip = [&](size_t i) {
        const Vec2 triangle[3] = {ring[prev[i]], ring[i], ring[next[i]]};
        placed.addRing(triangle, triangle + 3);
    };
    std::vector<char> ear(n);
    for (size_t i = 0; i < n; ++i) ear[i] = isEar(i);
    size_t i = 0;
    for (size_t left = n; left > 3; --left) {
        // A ring that crosses itself may have no ear left: the corner reached then is clipped.
        for (size_t walked = 0; !ear[i] && walked < left; ++walked) i = next[i];
        clip(i);
        const size_t before = prev[i], after = next[i];
        next[before] = after;
        prev[after] = before;
        ear[before] = isEar(before);
        ear[after] = isEar(after);
        i = after;
    }
    clip(i);
}

// Every face that covers paper: not a two-sided face, wider than the
// tolerance (twice its area over its perimeter, the width of a thin strip),
// and with every corner finite.
PlacedFaces placeFaces(const Polyhedron& model, double tolerance) {
    PlacedFaces placed;
    placed.corners.reserve(model.halfEdges.size());
    placed.ringStarts.reserve(model.faces.size() + 1);
    placed.firstRings.reserve(model.faces.size() + 1);
    placed.boxes.reserve(model.faces.size());
    Ring ring;
    for (const Face& f : model.faces) {
        if (!f.edge) continue;
        ringOf(f, model.halfEdges.size(), ring);
        if (ring.size() < 3) continue;
        const double area = twiceArea(ring);
        if (!(std::fabs(area) > tolerance * perimeter(ring))) continue;
        if (area < 0.0) std::reverse(ring.begin(), ring.end());
        sheet::Segment box{ring.front(), ring.front()};
        for (const Vec2& p : ring) {
            box.a = Vec2(std::min(box.a.x, p.x), std::min(box.a.y, p.y));
            box.b = Vec2(std::max(box.b.x, p.x), std::max(box.b.y, p.y));
        }
        placed.boxes.push_back(box);
        if (ring.size() == 3 || isConvex(ring))
            placed.addRing(ring.data(), ring.data() + ring.size());
        else
            addEarTriangles(ring, placed);
        placed.firstRings.push_back(placed.ringStarts.size() - 1);
    }
    return placed;
}

// Whether ring b reaches into ring a past every side of a by more than the
// tolerance. Two convex rings overlap deeper than the tolerance when each
// reaches so far into the other: the least of these reaches is how far one
// would have to move to part them.
bool reachesPastEverySide(const Vec2* a, size_t na, const Vec2* b, size_t nb, double tolerance) {
    for (size_t i = 0; i < na; ++i) {
        const Vec2 side = a[(i + 1) % na] - a[i];
        const Vec2 outward(side.y, -side.x);
        double deepest = -INFINITY;
        for (size_t k = 0; k < nb; ++k) deepest = std::max(deepest, sheet::dot(outward, a[i] - b[k]));
        // Measured along a normal of the side's own length.
        if (!(deepest > 0.0 && deepest * deepest > tolerance * tolerance * sheet::dot(outward, outward)))
            return false;
    }
    return true;
}

bool ringsOverlapDeeperThan(const Vec2* a, size_t na, const Vec2* b, size_t nb, double tolerance) {
    return reachesPastEverySide(a, na, b, nb, tolerance) && reachesPastEverySide(b, nb, a, na, tolerance);
}

bool facesOverlapDeeperThan(const PlacedFaces& placed, size_t f, size_t g, double tolerance) {
    // Boxes that overlap by no more than the tolerance part faces by as much.
    const sheet::Segment &F = placed.boxes[f], &G = placed.boxes[g];
    const double across = std::min(F.b.x, G.b.x) - std::max(F.a.x, G.a.x);
    const double along = std::min(F.b.y, G.b.y) - std::max(F.a.y, G.a.y);
    if (!(across > tolerance && along > tolerance)) return false;
    auto ring = [&](size_t r) { return placed.corners.data() + placed.ringStarts[r]; };
    auto size = [&](size_t r) { return placed.ringStarts[r + 1] - placed.ringStarts[r]; };
    for (size_t r = placed.firstRings[f]; r < placed.firstRings[f + 1]; ++r)
        for (size_t s = placed.firstRings[g]; s < placed.firstRings[g + 1]; ++s)
            if (ringsOverlapDeeperThan(ring(r), size(r), ring(s), size(s), tolerance)) return true;
    return false;
}

long countPairs(const Polyhedron& model) {
    const double tolerance = CreasePattern::tolerance * model.lengthScale();
    const PlacedFaces placed = placeFaces(model, tolerance);
    if (placed.count() < 2) return 0;
    // Each face against the faces listed near its box, each pair once.
    const int n = (int)placed.count();
    sheet::CellGrid grid(sheet::boxOf(placed.boxes), n);
    grid.listBoxes(n, [&](int k) { return placed.boxes[(size_t)k]; });
    long pairs = 0;
    for (size_t i = 0; i < placed.count(); ++i)
        grid.near(placed.boxes[i], [&](size_t j) {
            if (j > i) pairs += facesOverlapDeeperThan(placed, i, j, tolerance);
        });
    return pairs;
}

}  // namespace

long countOverlappingFacePairs(const Polyhedron& model) {
    try {
        return countPairs(model);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
