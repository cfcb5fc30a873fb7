/*
 * Counts the crease segments that cross at least one other segment at a point away from both of
 * their ends. Segments with a non-finite coordinate are dropped first. Each remaining segment gets
 * a box from sheet::boxAround widened by the tolerance, and the boxes are listed in a
 * sheet::CellGrid. Each segment is then tested only against the segments the grid reports near its
 * box, and each pair is tested once.
 */
#include "crease_crossings.h"

#include <algorithm>
#include <cmath>

#include "creasepattern/cell_grid.h"

namespace {

// Twice the signed area of the triangle p, q, r: positive when r lies to the left of the line from
// p to q, zero when the three points are collinear.
double cross(const Vec2& p, const Vec2& q, const Vec2& r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// Strictly on opposite sides: a zero (an end on the other's line) is not.
bool opposite(double u, double v) { return (u < 0.0 && v > 0.0) || (u > 0.0 && v < 0.0); }

// Both side tests are strict, so collinear or merely touching segments never count. A proper
// crossing is also dropped when any end lies within tolerance of the other segment, as with a
// slightly overshooting T-junction.
bool crossAwayFromEnds(const Segment& s, const Segment& t, double tolerance) {
    if (!opposite(cross(t.a, t.b, s.a), cross(t.a, t.b, s.b))) return false;
    if (!opposite(cross(s.a, s.b, t.a), cross(s.a, s.b, t.b))) return false;
    return sheet::distanceToSegment(s.a, t) > tolerance && sheet::distanceToSegment(s.b, t) > tolerance &&
           sheet::distanceToSegment(t.a, s) > tolerance && sheet::distanceToSegment(t.b, s) > tolerance;
}

bool finite(const Segment& s) {
    return std::isfinite(s.a.x) && std::isfinite(s.a.y) && std::isfinite(s.b.x) && std::isfinite(s.b.y);
}

}  // namespace

int countCrossingLines(const std::vector<Segment>& segments, double tolerance) {
    // A line with a non-finite end lies nowhere on the paper; it crosses nothing.
    std::vector<int> kept;
    for (int i = 0; i < (int)segments.size(); ++i)
        if (finite(segments[i])) kept.push_back(i);
    if (kept.size() < 2) return 0;

    std::vector<Segment> boxes;
    for (int i : kept) boxes.push_back(sheet::boxAround(segments[i], tolerance));
    sheet::CellGrid grid(sheet::boxOf(boxes), (int)kept.size());
    grid.listBoxes((int)boxes.size(), [&](int k) { return boxes[k]; });
    // Indexed by the original segment number, so a segment that crosses several others is counted
    // only once.
    std::vector<char> crossed(segments.size(), 0);
    for (size_t k = 0; k < kept.size(); ++k) {
        grid.near(boxes[k], [&](size_t m) {
            // Skips the segment itself and any pair already tested from the other side.
            if (m <= k) return;
            const int i = kept[k], j = kept[m];
            if (crossAwayFromEnds(segments[i], segments[j], tolerance)) crossed[i] = crossed[j] = 1;
        });
    }
    return (int)std::count(crossed.begin(), crossed.end(), 1);
}
