#ifndef PLICATROPE_CREASEPATTERN_CELL_GRID_H
#define PLICATROPE_CREASEPATTERN_CELL_GRID_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "creasepattern/sheet_geometry.h"

namespace sheet {

// The box of a segment, its lowest corner in `a` and its highest in `b`,
// widened by `by` on every side.
inline Segment boxAround(const Segment& s, double by) {
    return Segment{Vec2(std::min(s.a.x, s.b.x) - by, std::min(s.a.y, s.b.y) - by),
                   Vec2(std::max(s.a.x, s.b.x) + by, std::max(s.a.y, s.b.y) + by)};
}

// The smallest box that holds every end of the segments (of at least one segment).
inline Segment boxOf(const std::vector<Segment>& segments) {
    Segment box{segments.front().a, segments.front().a};
    for (const Segment& s : segments)
        for (const Vec2& p : {s.a, s.b}) {
            box.a = Vec2(std::min(box.a.x, p.x), std::min(box.a.y, p.y));
            box.b = Vec2(std::max(box.b.x, p.x), std::max(box.b.y, p.y));
        }
    return box;
}

inline bool isFinite(const Segment& s) {
    return std::isfinite(s.a.x) && std::isfinite(s.a.y) && std::isfinite(s.b.x) && std::isfinite(s.b.y);
}

// Items of the sheet, numbered from 0, listed in every cell of a uniform grid
// that they cover, so that an item is compared with its neighbours only. A
// segment is listed in the cells it runs through and a polygon in those it
// covers, not in every cell of their box: long thin faces and long creases
// lie across the grid, and their boxes would take in most of it. The grid
// spans the given box, with about as many cells as items; whatever lies
// beyond falls in its border cells. An item without finite coordinates has
// no place on the grid, and every query lists it.
//
// The items are listed once, all together, before the first query; a query
// lists each item at most once, in no particular order.
//
// Points listed with listPoints lie in one cell each, and the grid keeps
// their coordinates in cell order: pointsIn and pointsAlong read the points
// of a row of cells as one stretch of memory, and need not look out for a
// point met twice. A point without finite coordinates lies in no box and
// near nothing, and no query lists it.
class CellGrid {
public:
    CellGrid() : CellGrid(Segment{}, 0) {}
    CellGrid(const Segment& box, int items) : lo_(box.a) {
        const double width = box.b.x - box.a.x, height = box.b.y - box.a.y;
        const double n = (double)std::max(items, 1), extent = std::max(width, height);
        // Square cells, about one for each item however long and thin the
        // box, and no more along a side than items or the cap.
        cell_ = std::max({std::sqrt(width * height / n), extent / n, extent / (kMostAcross - 1)});
        if (!(cell_ > 0.0) || !std::isfinite(cell_)) cell_ = 1.0;
        perCell_ = 1.0 / cell_;
        nx_ = cellsAcross(width);
        ny_ = cellsAcross(height);
        // A hair more than nothing, so that rounding never leaves out a cell
        // that a segment touches.
        slack_ = 1e-9 * cell_;
    }

    // Item k in the cells that the box boxOf(k) meets, for k from 0 to n - 1.
    template <typename BoxOf>
    void listBoxes(int n, BoxOf boxOf) {
        listItems(n, [&](int k, auto span) {
            const Segment box = boxOf(k);
            if (!isFinite(box)) return false;
            const Cells cells = cellsAround(box, 0.0);
            for (int y = cells.y0; y <= cells.y1; ++y) span(y, cells.x0, cells.x1);
            return true;
        });
    }

    // Item k in the cells that the segment segmentOf(k) runs through.
    template <typename SegmentOf>
    void listSegments(int n, SegmentOf segmentOf) {
        listItems(n, [&](int k, auto span) {
            const Segment s = segmentOf(k);
            if (!isFinite(s)) return false;
            spansAlong(s, 0.0, cellsAround(s, slack_), span);
            return true;
        });
    }

    // Item k in the cells that the polygon with the sides rimOf(k) covers,
    // inside as well as along its rim.
    template <typename RimOf>
    void listPolygons(int n, RimOf rimOf) {
        listItems(n, [&](int k, auto span) {
            const std::vector<Segment>& rim = rimOf(k);
            int y0 = INT_MAX, y1 = INT_MIN;
            for (const Segment& s : rim) {
                if (!isFinite(s)) return false;
                const Cells cells = cellsAround(s, slack_);
                y0 = std::min(y0, cells.y0);
                y1 = std::max(y1, cells.y1);
            }
            // Each row of cells from the polygon's leftmost point in it to
            // its rightmost, both of which lie on its rim.
            rowSpans_.assign(rim.empty() ? 0 : (size_t)(y1 - y0 + 1), std::make_pair(INT_MAX, INT_MIN));
            for (const Segment& s : rim)
                spansAlong(s, 0.0, cellsAround(s, slack_), [&](int y, int x0, int x1) {
                    std::pair<int, int>& row = rowSpans_[(size_t)(y - y0)];
                    row.first = std::min(row.first, x0);
                    row.second = std::max(row.second, x1);
                });
            for (size_t y = 0; y < rowSpans_.size(); ++y)
                if (rowSpans_[y].first <= rowSpans_[y].second)
                    span(y0 + (int)y, rowSpans_[y].first, rowSpans_[y].second);
            return true;
        });
    }

    // Point k at pointOf(k), for k from 0 to n - 1.
    template <typename PointOf>
    void listPoints(int n, PointOf pointOf) {
        listBoxes(n, [&](int k) {
            const Vec2 p = pointOf(k);
            return Segment{p, p};
        });
        listedAt_.resize(listed_.size());
        for (size_t i = 0; i < listed_.size(); ++i) listedAt_[i] = pointOf((int)listed_[i]);
    }

    // Every point in the box, as f(k, point); for a box without finite
    // coordinates, every point with a place.
    template <typename F>
    void pointsIn(const Segment& box, F f) const {
        if (!isFinite(box)) return everyPoint(f);
        const Cells cells = cellsAround(box, 0.0);
        for (int y = cells.y0; y <= cells.y1; ++y) pointsInRow(y, cells.x0, cells.x1, box, f);
    }

    // Every point in the segment's box widened by `margin` that lies in a
    // cell within `margin` of the segment, as f(k, point): among them every
    // point that comes that close to it. For a segment without finite
    // coordinates, every point with a place.
    template <typename F>
    void pointsAlong(const Segment& s, double margin, F f) const {
        if (!isFinite(s) || !(margin >= 0.0)) return everyPoint(f);
        const Segment box = boxAround(s, margin);
        spansAlong(s, margin, cellsAround(s, margin + slack_),
                   [&](int y, int x0, int x1) { pointsInRow(y, x0, x1, box, f); });
    }

    // Every item listed in a cell that the box meets, each once.
    template <typename F>
    void near(const Segment& box, F f) {
        if (!isFinite(box)) return everyItem(f);
        const Cells cells = cellsAround(box, 0.0);
        // A box over more cells than there are items: the items are fewer.
        if ((double)(cells.x1 - cells.x0 + 1) * (cells.y1 - cells.y0 + 1) > (double)seen_.size())
            return everyItem(f);
        visit(
            cells,
            [&](auto span) {
                for (int y = cells.y0; y <= cells.y1; ++y) span(y, cells.x0, cells.x1);
            },
            f);
    }

    // Every item listed in a cell within `margin` of the segment, each once:
    // among them every item that comes that close to it.
    template <typename F>
    void along(const Segment& s, double margin, F f) {
        if (!isFinite(s) || !(margin >= 0.0)) return everyItem(f);
        const Cells cells = cellsAround(s, margin + slack_);
        visit(
            cells, [&](auto span) { spansAlong(s, margin, cells, span); }, f);
    }

    // Every item listed in a cell of the row of p from p's column (less one,
    // for rounding) to the grid's end: among them every item that a ray from
    // p towards growing x meets.
    template <typename F>
    void rightOf(const Vec2& p, F f) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return everyItem(f);
        const int y = row(p.y);
        const Cells cells{std::max(column(p.x) - 1, 0), nx_ - 1, y, y};
        visit(
            cells, [&](auto span) { span(y, cells.x0, cells.x1); }, f);
    }

    int cells() const { return nx_ * ny_; }

private:
    // The rows and columns of cells that a box meets.
    struct Cells {
        int x0, x1, y0, y1;
    };

    // Lists items 0 to n - 1: cover(k, span) calls span(y, x0, x1) for each
    // row of cells that item k covers and returns false for an item without
    // a place. Each cell's items end up in the order of their numbers.
    template <typename Cover>
    void listItems(int n, Cover cover) {
        seen_.assign((size_t)n, 0);
        first_.assign((size_t)nx_ * ny_ + 1, 0);
        for (int k = 0; k < n; ++k) {
            const bool placed = cover(k, [&](int y, int x0, int x1) {
                for (int x = x0; x <= x1; ++x) ++first_[(size_t)y * nx_ + x + 1];
            });
            if (!placed) unplaced_.push_back((uint32_t)k);
        }
        for (size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
        listed_.resize(first_.back());
        // first_[c] moves on as cell c fills up, to where cell c + 1 begins.
        for (int k = 0; k < n; ++k)
            cover(k, [&](int y, int x0, int x1) {
                for (int x = x0; x <= x1; ++x) listed_[first_[(size_t)y * nx_ + x]++] = (uint32_t)k;
            });
        for (size_t c = first_.size() - 1; c > 0; --c) first_[c] = first_[c - 1];
        first_[0] = 0;
    }

    // The items in the cells that spans(span) gives, row by row, and the
    // items without a place. A single cell lists no item twice.
    template <typename Spans, typename F>
    void visit(const Cells& cells, Spans spans, F& f) {
        if (first_.empty()) return everyItem(f);
        if (cells.x0 == cells.x1 && cells.y0 == cells.y1) {
            const size_t cell = (size_t)cells.y0 * nx_ + cells.x0;
            for (uint32_t k = first_[cell]; k < first_[cell + 1]; ++k) f((size_t)listed_[k]);
        } else {
            if (++stamp_ == 0) {
                std::fill(seen_.begin(), seen_.end(), 0u);
                stamp_ = 1;
            }
            spans([&](int y, int x0, int x1) {
                for (uint32_t k = first_[(size_t)y * nx_ + x0], end = first_[(size_t)y * nx_ + x1 + 1];
                     k < end; ++k) {
                    const uint32_t id = listed_[k];
                    if (seen_[id] != stamp_) seen_[id] = stamp_, f((size_t)id);
                }
            });
        }
        for (uint32_t id : unplaced_) f((size_t)id);
    }

    template <typename F>
    void everyItem(F& f) {
        for (size_t id = 0; id < seen_.size(); ++id) f(id);
    }

    // Most points of a row lie outside the box: one test of all four
    // sides, and a call only for those inside.
    template <typename F>
    void pointsInRow(int y, int x0, int x1, const Segment& box, F& f) const {
        if (first_.empty()) return;
        for (uint32_t k = first_[(size_t)y * nx_ + x0], end = first_[(size_t)y * nx_ + x1 + 1]; k < end;
             ++k) {
            const Vec2& p = listedAt_[k];
            if ((box.a.x <= p.x) & (p.x <= box.b.x) & (box.a.y <= p.y) & (p.y <= box.b.y))
                f((size_t)listed_[k], p);
        }
    }
    template <typename F>
    void everyPoint(F& f) const {
        for (size_t k = 0; k < listed_.size(); ++k) f((size_t)listed_[k], listedAt_[k]);
    }

    // Those of the segment's box widened by `by`.
    Cells cellsAround(const Segment& s, double by) const {
        return Cells{column(std::min(s.a.x, s.b.x) - by), column(std::max(s.a.x, s.b.x) + by),
                     row(std::min(s.a.y, s.b.y) - by), row(std::max(s.a.y, s.b.y) + by)};
    }

    // The cells within `margin` of the finite segment, whose box widened by
    // the margin and the slack meets `cells`, row by row as spans of
    // columns. A segment in one row or column, or in a box of two by two
    // cells, meets every cell of its box; a longer one, in each row, the
    // cells from its stretch that comes within the margin of the row,
    // widened by the margin. A border row or column reaches out to infinity.
    template <typename F>
    void spansAlong(const Segment& s, double margin, const Cells& cells, F f) const {
        if (cells.x0 == cells.x1 || cells.y0 == cells.y1 ||
            (cells.x1 - cells.x0 == 1 && cells.y1 - cells.y0 == 1)) {
            for (int y = cells.y0; y <= cells.y1; ++y) f(y, cells.x0, cells.x1);
            return;
        }
        const double m = margin + slack_;
        const Vec2 &a = s.a, d = s.b - s.a;
        for (int y = cells.y0; y <= cells.y1; ++y) {
            double t0 = 0.0, t1 = 1.0;
            if (d.y != 0.0) {
                const double lo = y == 0 ? -INFINITY : lo_.y + y * cell_ - m;
                const double hi = y == ny_ - 1 ? INFINITY : lo_.y + (y + 1) * cell_ + m;
                t0 = std::max(std::min((lo - a.y) / d.y, (hi - a.y) / d.y), 0.0);
                t1 = std::min(std::max((lo - a.y) / d.y, (hi - a.y) / d.y), 1.0);
                if (!(t0 <= t1)) continue;
            }
            const double u = a.x + t0 * d.x, v = a.x + t1 * d.x;
            f(y, std::max(column(std::min(u, v) - m), cells.x0),
              std::min(column(std::max(u, v) + m), cells.x1));
        }
    }

    int cellsAcross(double span) const {
        const double n = std::floor(span / cell_) + 1.0;
        return std::isfinite(n) ? (int)std::clamp(n, 1.0, kMostAcross) : 1;
    }
    int index(double v, double origin, int n) const {
        const double i = (v - origin) * perCell_;
        if (!(i >= 0.0)) return i < 0.0 ? 0 : n - 1;
        return i < n ? (int)i : n - 1;
    }
    int column(double x) const { return index(x, lo_.x, nx_); }
    int row(double y) const { return index(y, lo_.y, ny_); }

    static constexpr double kMostAcross = 4096.0;

    Vec2 lo_;
    double cell_ = 1.0, perCell_ = 1.0, slack_ = 0.0;
    int nx_ = 1, ny_ = 1;
    std::vector<uint32_t> first_;  // the items of cell c: listed_[first_[c]] up to listed_[first_[c + 1]]
    std::vector<uint32_t> listed_;
    std::vector<uint32_t> unplaced_;
    std::vector<Vec2> listedAt_;  // of points, in the order of listed_
    std::vector<std::pair<int, int>> rowSpans_;
    std::vector<unsigned> seen_;
    unsigned stamp_ = 0;
};

}  // namespace sheet

#endif
