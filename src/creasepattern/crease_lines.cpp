#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "creasepattern/cell_grid.h"
#include "creasepattern/crease_pattern.h"
#include "creasepattern/sheet_geometry.h"
#include "model/oripoly.h"

// Crease lines end at nodes that stand on points held by other records, so
// a position refresh moves every line without regenerating it.

double CreaseLine::length() const { return std::sqrt(lengthSquared()); }

double CreaseLine::lengthSquared() const {
    Vec2 d = *end->point - *start->point;
    return sheet::dot(d, d);
}

namespace {

const double kPi = 3.14159265358979323846;

double distance(const Vec2& a, const Vec2& b) {
    Vec2 d = b - a;
    return std::sqrt(sheet::dot(d, d));
}

PatternNode* makeNode(CreasePattern& cp, Vec2* point) {
    cp.nodes.push_front(PatternNode(point));
    return &cp.nodes.front();
}

bool foldsMountain(char kind) { return kind == Mountain || kind == CrimpMountain; }

// Whether p lies inside the closed ring of segments, by the parity of its
// crossings with a ray from p.
bool inside(const std::vector<sheet::Segment>& ring, const Vec2& p) {
    bool odd = false;
    for (const sheet::Segment& s : ring)
        if ((s.a.y > p.y) != (s.b.y > p.y) && p.x < s.a.x + (p.y - s.a.y) * (s.b.x - s.a.x) / (s.b.y - s.a.y))
            odd = !odd;
    return odd;
}

double distanceToRing(const std::vector<sheet::Segment>& ring, const Vec2& p) {
    double nearest = INFINITY;
    for (const sheet::Segment& s : ring) nearest = std::min(nearest, sheet::distanceToSegment(p, s));
    return nearest;
}

// A segment with its length and direction, worked out once for the many
// segments it is compared with.
struct Course {
    sheet::Segment at;
    double length;
    Vec2 along;  // of unit length, when the segment has a length
};

Course courseOf(const sheet::Segment& s) {
    const double length = distance(s.a, s.b);
    return Course{s, length, length > 0.0 ? (1.0 / length) * (s.b - s.a) : Vec2()};
}

// Length of the stretch that two segments have in common when both lie along
// one line, within the tolerance; 0 when they do not.
double sharedStretch(const Course& first, const Course& second, double tolerance) {
    const bool swap = first.length < second.length;
    const Course &a = swap ? second : first, &b = swap ? first : second;
    if (!(a.length > 0.0)) return 0.0;
    const Vec2& u = a.along;
    if (std::fabs(sheet::cross(u, b.at.a - a.at.a)) > tolerance ||
        std::fabs(sheet::cross(u, b.at.b - a.at.a)) > tolerance)
        return 0.0;
    double t0 = sheet::dot(u, b.at.a - a.at.a), t1 = sheet::dot(u, b.at.b - a.at.a);
    return std::min(a.length, std::max(t0, t1)) - std::max(0.0, std::min(t0, t1));
}

// A placed polygon as crease lines meet it.
struct PlacedFace {
    std::vector<sheet::Segment> rim;  // its sides of some length
    sheet::Segment box;               // lowest and highest corner
    double inradius = 0.0;
    bool convex = false;
    // Each side's line as the signed distance from it, positive inside:
    // dot(normal, p) - offset.
    std::vector<Vec2> normals;
    std::vector<double> offsets;
};

// How deep the segment gets into the face: the largest distance from the
// rim of a point of the segment inside the face, exactly. In a convex face
// that distance is the least of the distances from the sides' lines, each
// linear along the segment; such a minimum is largest at an end of the
// segment or where two of them cross. In any other face the distances from
// each side's line and from each corner are simple functions along the
// segment, and the deepest point lies at an end or where two are equal.
double depthInside(const sheet::Segment& line, const PlacedFace& f) {
    const Vec2 d = line.b - line.a;
    const size_t n = f.rim.size();
    // The distance from side i's line of the point at t along the segment:
    // a[i] + b[i] t. Most faces have few sides, and the check runs for every
    // line near a face.
    const size_t kFew = 16;
    double few[2 * kFew];
    std::vector<double> many(n > kFew ? 2 * n : 0);
    double* a = n > kFew ? many.data() : few;
    double* b = a + n;
    for (size_t i = 0; i < n; ++i) {
        a[i] = sheet::dot(f.normals[i], line.a) - f.offsets[i];
        b[i] = sheet::dot(f.normals[i], d);
    }
    double deepest = 0.0;
    if (f.convex) {
        auto at = [&](double t) {
            if (!(t >= 0.0 && t <= 1.0)) return;
            double least = INFINITY;
            for (size_t i = 0; i < n; ++i) least = std::min(least, a[i] + b[i] * t);
            deepest = std::max(deepest, least);
        };
        at(0.0);
        at(1.0);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (b[i] != b[j]) at((a[j] - a[i]) / (b[i] - b[j]));
        return deepest;
    }
    std::vector<double> ts = {0.0, 1.0};
    auto root = [&](double c0, double c1) {
        if (c1 != 0.0) ts.push_back(-c0 / c1);
    };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            root(a[i] - a[j], b[i] - b[j]);
            root(a[i] + a[j], b[i] + b[j]);
        }
    const double dd = sheet::dot(d, d);
    for (size_t i = 0; i < n; ++i) {
        const Vec2 w = line.a - f.rim[i].a;
        // Equally far from two corners.
        for (size_t j = i + 1; j < n; ++j) {
            const Vec2 v = line.a - f.rim[j].a;
            root(0.5 * (sheet::dot(w, w) - sheet::dot(v, v)), sheet::dot(d, w - v));
        }
        // As far from a corner as from a side's line.
        for (size_t j = 0; j < n; ++j) {
            const double qa = dd - b[j] * b[j], qb = 2.0 * (sheet::dot(d, w) - a[j] * b[j]),
                         qc = sheet::dot(w, w) - a[j] * a[j];
            if (qa == 0.0) {
                root(qc, qb);
            } else if (qb * qb - 4.0 * qa * qc >= 0.0) {
                const double r = std::sqrt(qb * qb - 4.0 * qa * qc);
                ts.push_back((-qb - r) / (2.0 * qa));
                ts.push_back((-qb + r) / (2.0 * qa));
            }
        }
    }
    for (double t : ts) {
        if (!(t >= 0.0 && t <= 1.0)) continue;
        const Vec2 p = line.a + t * d;
        if (inside(f.rim, p)) deepest = std::max(deepest, distanceToRing(f.rim, p));
    }
    return deepest;
}

bool overlap(const sheet::Segment& a, const sheet::Segment& b) {
    return a.a.x <= b.b.x && b.a.x <= a.b.x && a.a.y <= b.b.y && b.a.y <= a.b.y;
}

// A crease that only grazes a face near its rim folds nothing of it; one
// that goes deeper than this share of the face's inradius runs through it.
const double kFaceDepth = 0.1;

// The sides of a pattern face, from its edge once around.
template <typename F>
void forEachSide(const PatternFace& f, F f2) {
    const PatternHalfEdge* s = f.edge;
    for (int i = countSides(&f); i > 0 && s && s->vert && s->prev && s->prev->vert; --i, s = s->next)
        f2(sheet::Segment{s->prev->vert->pos, s->vert->pos});
}

std::vector<PlacedFace> placedFacesOf(const CreasePattern& cp) {
    std::vector<PlacedFace> faces;
    for (const PatternFace& f : cp.faces) {
        if (f.kind != PolygonFace || countSides(&f) < 3) continue;  // a two-sided face covers no paper
        PlacedFace face;
        forEachSide(f, [&](const sheet::Segment& s) {
            if (s.a.x != s.b.x || s.a.y != s.b.y) face.rim.push_back(s);
        });
        double twiceArea = 0.0, perimeter = 0.0;
        for (const sheet::Segment& s : face.rim) {
            twiceArea += sheet::cross(s.a, s.b);
            perimeter += distance(s.a, s.b);
        }
        // A face without area holds no paper for a crease to run through.
        if (face.rim.size() < 3 || !(std::fabs(twiceArea) > 0.0)) continue;
        face.inradius = std::fabs(twiceArea) / perimeter;
        face.box = sheet::boxOf(face.rim);
        const double turn = twiceArea > 0.0 ? 1.0 : -1.0;
        double turning = 0.0;
        face.convex = true;
        for (size_t i = 0; i < face.rim.size(); ++i) {
            const sheet::Segment& s = face.rim[i];
            const Vec2 e = s.b - s.a, next = face.rim[(i + 1) % face.rim.size()].b - s.b;
            Vec2 normal = turn * sheet::quarterTurn(e);
            normal.normalize();
            face.normals.push_back(normal);
            face.offsets.push_back(sheet::dot(normal, s.a));
            const double x = sheet::cross(e, next), y = sheet::dot(e, next);
            if (turn * x < -1e-12 * std::hypot(x, y)) face.convex = false;
            turning += std::atan2(x, y);
        }
        // Convex: every corner turns the same way, and the rim goes round once.
        if (std::fabs(turning - turn * 2.0 * kPi) > 1e-6) face.convex = false;
        faces.push_back(face);
    }
    return faces;
}

// The paper's edge as the layout leaves it: the sides of the face-less
// half-edges round the pattern.
std::vector<sheet::Segment> outlineOf(const CreasePattern& cp) {
    std::vector<sheet::Segment> outline;
    for (const PatternHalfEdge& e : cp.halfEdges)
        if (!e.face && e.vert && e.prev && e.prev->vert)
            outline.push_back(sheet::Segment{e.prev->vert->pos, e.vert->pos});
    return outline;
}

// Lists of numbers for the items 0 to n - 1, all in one array: item i's are
// values[first[i]] up to values[first[i + 1]], in the order they were given.
struct Lists {
    std::vector<int> first, values;

    // From the (item, value) pairs that pairs(give) gives, calling
    // give(item, value) for each in turn; it is called twice.
    template <typename Pairs>
    void build(int n, Pairs pairs) {
        first.assign((size_t)n + 1, 0);
        pairs([&](int item, int) { ++first[(size_t)item + 1]; });
        for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
        values.resize((size_t)first.back());
        std::vector<int> fill(first.begin(), first.end() - 1);
        pairs([&](int item, int value) { values[(size_t)fill[(size_t)item]++] = value; });
    }
    const int* begin(int i) const { return values.data() + first[(size_t)i]; }
    const int* end(int i) const { return values.data() + first[(size_t)i + 1]; }
};

// The point of each molecule triangle's centre and of each molecule corner,
// found from the address of its record, since records carry no number. Room
// for `records` of them, at most two thirds full.
class RecordPoints {
public:
    explicit RecordPoints(size_t records) {
        while (((size_t)1 << bits_) < records + records / 2 + 1) ++bits_;
        slots_.assign((size_t)1 << bits_, Slot());
    }

    void set(const void* record, int point) {
        Slot& slot = slots_[slotOf(record)];
        slot.record = record;
        slot.point = point;
    }
    bool has(const void* record) const { return record && slots_[slotOf(record)].record == record; }
    // -1 for a record without a point.
    int of(const void* record) const { return slots_[slotOf(record)].point; }

private:
    struct Slot {
        const void* record = nullptr;
        int point = -1;
    };

    // Records lie a fixed size apart; multiplying by the golden ratio's
    // share of 2^64 spreads them over the table.
    size_t slotOf(const void* record) const {
        const size_t mask = slots_.size() - 1;
        size_t i = (size_t)(((uint64_t)(uintptr_t)record * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
        while (slots_[i].record && slots_[i].record != record) i = (i + 1) & mask;
        return i;
    }

    int bits_ = 4;
    std::vector<Slot> slots_;
};

// The lines of one generation, gathered before any is made. Each line is
// first judged on its own; then the creases that fold together are
// settled: a crease alone folds nothing, so a guard that drops one line
// drops with it what could only fold with it. Nothing moves while the lines
// are gathered and settled, so each point where lines end keeps a copy of
// where it stands, and a line runs between two of them.
class LineMaker {
public:
    explicit LineMaker(CreasePattern& pattern)
        : cp(pattern),
          tolerance(pattern.lengthTolerance()),
          scale(tolerance / CreasePattern::tolerance),
          outline_(outlineOf(pattern)),
          faces_(placedFacesOf(pattern)),
          layout_(boxOfFaces(faces_)),
          faceGrid_(layout_, (int)faces_.size()),
          records_(pattern.faces.size() + pattern.vertices.size()) {
        faceGrid_.listPolygons((int)faces_.size(),
                               [&](int k) -> const std::vector<sheet::Segment>& { return faces_[k].rim; });
        // About three valleys and three mountains at a molecule triangle and
        // four crimp lines at a corner; the faces are triangles, edge
        // molecules and placed faces together.
        const size_t faces = pattern.faces.size(), corners = pattern.vertices.size();
        lines_.reserve(3 * faces + 4 * corners);
        points_.reserve(faces + 3 * corners);
        one_.reserve(faces + 3 * corners);
        nodes_.reserve(faces + 3 * corners);
    }

    // Whether p lies on the paper the layout covers, or within `margin` of
    // it. `near` is a point of the pattern: most points are that close to
    // it, and the outline need not be looked at for them.
    bool onThePaper(const Vec2& p, const Vec2& near, double margin) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        return distance(p, near) < margin || insideOutline(p) || nearOutline(p, margin);
    }

    // A line shorter than the tolerance folds nothing. Nor does a line that
    // runs through a placed face, which would fold the face: crimp points,
    // placed by their base angles alone, land tens of edge lengths away when
    // such an angle is near a right one, and on the far side of their VTM
    // edge when the edge runs against its tuck; the centres of molecule
    // triangles turned over onto their neighbours lie several triangle
    // sizes off.
    bool sound(const Vec2& a, const Vec2& b) { return distance(a, b) >= tolerance && !runsThroughFace(a, b); }

    // A molecule triangle visited, and the point of its centre when the
    // centre has a node: there its valleys and mountains meet.
    void addCentre(const PatternFace& G) { records_.set(&G, G.node ? addPoint(G.node, CentrePoint) : -1); }
    bool visited(const PatternFace& F) const { return records_.has(&F); }

    void addValley(const PatternFace& G, const PatternFace& F) {
        add(Valley, sound(G.centre, F.centre), records_.of(&G), records_.of(&F));
    }

    // A valley that the rule has between two molecule triangles but that is
    // not made, since a centre lies off the paper: a crimp point on it has
    // lost its valley.
    void addValleyNotMade(const Vec2& a, const Vec2& b) { valleysNotMade_.push_back(sheet::Segment{a, b}); }

    // A valley out to the paper's edge, at a midpoint made for it.
    void addBoundaryValley(const PatternFace& G, std::list<BoundaryMidpoint>::iterator midpoint,
                           std::list<PatternNode>::iterator node) {
        const int id = add(Valley, true, records_.of(&G), addPoint(&*node, EdgePoint));
        midpoints_.push_back(MidpointMade{id, midpoint, node});
    }

    // A molecule corner, where its mountains and crimp lines start.
    void addCorner(const PatternVertex& t) { records_.set(&t, addPoint(t.node, CornerPoint)); }

    void addMountain(const PatternVertex& t, const PatternFace& centre) {
        add(Mountain, sound(t.pos, centre.centre), records_.of(&t), records_.of(&centre));
    }

    // The two lines from the ends of a VTM edge to one crimp point, kept both
    // or neither: a crimp line alone ends in the paper, where nothing folds.
    // Nor may the two retrace each other, as they do over a VTM edge that is
    // barely longer than the tolerance. The point folds with the valley it
    // sits on, the one across the VTM edge's edge molecule: when that valley
    // goes, the pair is left a bend and goes with it.
    void addCrimpPair(const PatternVertex& t, const PatternVertex& U, PatternNode* point, char kindAtT) {
        const char kindAtU = kindAtT == CrimpMountain ? CrimpValley : CrimpMountain;
        const Vec2 &a = t.pos, &b = U.pos, &p = *point->point;
        const bool kept = sound(a, p) && sound(b, p) &&
                          !(sharedStretch(courseOf(sheet::Segment{a, p}), courseOf(sheet::Segment{b, p}),
                                          tolerance) > tolerance);
        const int at = addPoint(point, CrimpPoint);
        const int first = add(kindAtT, kept, records_.of(&t), at),
                  second = add(kindAtU, kept, records_.of(&U), at);
        lines_[first].pair = second;
        lines_[second].pair = first;
    }

    // Settles which lines stay and makes them, in the order they were
    // gathered; midpoints whose valley goes are taken back.
    void make() {
        listPoints();
        joinCoincidentPoints();
        findPointsNearLines();
        findLinesThroughCrimpPoints();
        settled_.assign(points_.size(), 0);
        for (int p = (int)points_.size() - 1; p >= 0; --p)
            if (one_[(size_t)p] < 0 && foldPoint(p)) unsettled_.push_back(p);
        settle();
        dropAlongTheOppositeFold();
        settle();
        for (const Line& l : lines_) {
            if (!l.kept) continue;
            cp.lines.push_front(CreaseLine());
            CreaseLine* line = &cp.lines.front();
            line->start = nodes_[(size_t)l.ends[0]];
            line->end = nodes_[(size_t)l.ends[1]];
            line->kind = l.kind;
            line->start->incidentLines.push_back(line);
            line->end->incidentLines.push_back(line);
        }
        for (const MidpointMade& m : midpoints_)
            if (!lines_[(size_t)m.line].kept) {
                cp.midpoints.erase(m.midpoint);
                cp.nodes.erase(m.node);
            }
    }

    CreasePattern& cp;
    const double tolerance;
    const double scale;  // the model's length scale

private:
    // Kept small: the steps after the gathering meet lines in no order that
    // memory would follow.
    struct Line {
        int ends[2] = {-1, -1};  // the points at its start and end
        int pair = -1;           // of a crimp line: the other line to its point
        char kind = Valley;
        bool kept = false;  // sound in itself, and what it folds with stays
    };
    // The points where lines end. Centres and crimp points are where
    // creases meet that must fold together: a triangle's centre, or a crimp
    // point with the lines that run through it. A crimp point that the rule
    // gives no crease through is left as the rule leaves it, and corners and
    // the paper's edge take creases as they come. Centres and crimp points
    // closer than the tolerance are one, kept in the first of them: the
    // centres of flat triangles coincide.
    enum PointKind : char { CentrePoint, CrimpPoint, CornerPoint, EdgePoint };
    struct Point {
        Vec2 at;
        char kind;
        bool judged;  // keeps its lines only if its creases can fold
    };
    struct MidpointMade {
        int line;  // the valley out to it
        std::list<BoundaryMidpoint>::iterator midpoint;
        std::list<PatternNode>::iterator node;
    };

    int addPoint(PatternNode* node, PointKind kind) {
        points_.push_back(Point{*node->point, kind, kind == CentrePoint});
        one_.push_back(-1);
        nodes_.push_back(node);
        return (int)points_.size() - 1;
    }
    // Where the line's start and end stand.
    sheet::Segment segmentOf(const Line& l) const {
        return sheet::Segment{points_[(size_t)l.ends[0]].at, points_[(size_t)l.ends[1]].at};
    }
    bool foldPoint(int p) const { return points_[p].kind == CentrePoint || points_[p].kind == CrimpPoint; }

    // The sides of every placed face, two-sided ones included, and the
    // paper's outline.
    static std::vector<sheet::Segment> rimsOf(const CreasePattern& cp,
                                              const std::vector<sheet::Segment>& outline) {
        std::vector<sheet::Segment> rims = outline;
        for (const PatternFace& f : cp.faces)
            if (f.kind == PolygonFace) forEachSide(f, [&](const sheet::Segment& s) { rims.push_back(s); });
        return rims;
    }

    static sheet::Segment boxOfFaces(const std::vector<PlacedFace>& faces) {
        std::vector<sheet::Segment> boxes;
        for (const PlacedFace& f : faces) boxes.push_back(f.box);
        return boxes.empty() ? sheet::Segment{} : sheet::boxOf(boxes);
    }

    sheet::CellGrid& outlineGrid() {
        if (!outlineGrid_) outlineGrid_ = segmentGrid(outline_);
        return *outlineGrid_;
    }

    sheet::CellGrid& rimGrid() {
        if (!rimGrid_) {
            rims_ = rimsOf(cp, outline_);
            rimGrid_ = segmentGrid(rims_);
        }
        return *rimGrid_;
    }

    std::unique_ptr<sheet::CellGrid> segmentGrid(const std::vector<sheet::Segment>& segments) const {
        std::unique_ptr<sheet::CellGrid> grid(new sheet::CellGrid(layout_, (int)segments.size()));
        grid->listSegments((int)segments.size(), [&](int k) { return segments[k]; });
        return grid;
    }

    // By the parity of the outline's crossings with a ray from p.
    bool insideOutline(const Vec2& p) {
        bool odd = false;
        outlineGrid().rightOf(p, [&](size_t id) {
            const sheet::Segment& s = outline_[id];
            if ((s.a.y > p.y) != (s.b.y > p.y) &&
                p.x < s.a.x + (p.y - s.a.y) * (s.b.x - s.a.x) / (s.b.y - s.a.y))
                odd = !odd;
        });
        return odd;
    }

    bool nearOutline(const Vec2& p, double margin) {
        bool near = false;
        outlineGrid().near(sheet::boxAround(sheet::Segment{p, p}, margin), [&](size_t id) {
            near = near || sheet::distanceToSegment(p, outline_[id]) < margin;
        });
        return near;
    }

    bool onRim(const Vec2& p) {
        bool on = false;
        rimGrid().along(sheet::Segment{p, p}, tolerance,
                        [&](size_t id) { on = on || sheet::distanceToSegment(p, rims_[id]) < tolerance; });
        return on;
    }

    bool runsThroughFace(const Vec2& a, const Vec2& b) {
        const sheet::Segment line{a, b};
        const sheet::Segment box = sheet::boxAround(line, 0.0);
        bool through = false;
        faceGrid_.along(line, 0.0, [&](size_t id) {
            const PlacedFace& f = faces_[id];
            if (!through && overlap(box, f.box) && depthInside(line, f) > kFaceDepth * f.inradius)
                through = true;
        });
        return through;
    }

    int add(char kind, bool kept, int startPoint, int endPoint) {
        const int id = (int)lines_.size();
        lines_.emplace_back();
        Line& l = lines_.back();
        l.kind = kind;
        l.kept = kept;
        l.ends[0] = startPoint;
        l.ends[1] = endPoint;
        return id;
    }

    int oneWith(int p) const {
        while (one_[(size_t)p] >= 0) p = one_[(size_t)p];
        return p;
    }

    void listPoints() {
        pointGrid_ = sheet::CellGrid(layout_, (int)points_.size());
        pointGrid_.listPoints((int)points_.size(), [&](int p) { return points_[(size_t)p].at; });
    }

    // Makes the centres and crimp points within the tolerance of each other
    // one, and gives each of them the lines that end at it.
    void joinCoincidentPoints() {
        for (int p = 0; p < (int)points_.size(); ++p) {
            if (!foldPoint(p)) continue;
            const Vec2& at = points_[p].at;
            // Twice the tolerance, with room for rounding.
            pointGrid_.pointsIn(sheet::boxAround(sheet::Segment{at, at}, 2.0 * tolerance),
                                [&](size_t k, const Vec2& other) {
                                    const int q = (int)k;
                                    if (q == p || !(distance(at, other) < tolerance) || !foldPoint(q)) return;
                                    const int a = oneWith(p), b = oneWith(q);
                                    if (a != b) one_[(size_t)std::max(a, b)] = std::min(a, b);
                                });
        }
        // Each point straight to the first of those it is one with, which
        // comes before it.
        for (int& one : one_)
            if (one >= 0) one = oneWith(one);
        ending_.build((int)points_.size(), [&](auto give) {
            for (int id = 0; id < (int)lines_.size(); ++id) {
                const int start = oneWith(lines_[id].ends[0]), end = oneWith(lines_[id].ends[1]);
                // A line within one point folds nothing there.
                if (start == end) continue;
                if (foldPoint(start)) give(start, id);
                if (foldPoint(end)) give(end, id);
            }
        });
    }

    // Of each line that take(id) accepts (and of each valley not made,
    // numbered after the lines), the points other than its own ends that lie
    // within `reach` of it.
    template <typename Take>
    Lists pointsNear(double reach, Take take) const {
        const int made = (int)lines_.size(), all = made + (int)valleysNotMade_.size();
        std::vector<std::pair<int, int>> near;
        for (int id = 0; id < all; ++id) {
            if (!take(id)) continue;
            const sheet::Segment s = id < made ? segmentOf(lines_[id]) : valleysNotMade_[(size_t)(id - made)];
            const int* ends = id < made ? lines_[id].ends : nullptr;
            // By squares, without roots: a point this close is as good as one
            // just farther, since the lists need only take in every point
            // that matters and the checks that use them are exact.
            const Vec2 d = s.b - s.a;
            const double length2 = sheet::dot(d, d), reach2 = reach * reach;
            pointGrid_.pointsAlong(s, reach, [&](size_t k, const Vec2& at) {
                const int q = (int)k;
                if (ends && (q == ends[0] || q == ends[1])) return;
                const Vec2 v = at - s.a;
                const double t = length2 > 0.0 ? std::clamp(sheet::dot(v, d) / length2, 0.0, 1.0) : 0.0;
                const Vec2 off = v - t * d;
                if (sheet::dot(off, off) < reach2) near.emplace_back(id, q);
            });
        }
        Lists byLine;
        byLine.build(all, [&](auto give) {
            for (const std::pair<int, int>& pair : near) give(pair.first, pair.second);
        });
        return byLine;
    }

    // Of each point, the lines that have it in their lists, in the order of
    // the lines.
    Lists linesOfPoints(const Lists& pointsOfLines) const {
        Lists lines;
        lines.build((int)points_.size(), [&](auto give) {
            for (int id = 0; id + 1 < (int)pointsOfLines.first.size(); ++id)
                for (const int* p = pointsOfLines.begin(id); p != pointsOfLines.end(id); ++p) give(*p, id);
        });
        return lines;
    }

    // Of each line that stays so far, the points other than its ends within
    // twice the tolerance, and of each point the lines that come that close.
    // A crimp point folds with the creases that run through it; and of two
    // lines that lie along each other, an end of one is by the other.
    void findPointsNearLines() {
        const int made = (int)lines_.size();
        pointsNear_ = pointsNear(2.0 * tolerance, [&](int id) { return id < made && lines_[id].kept; });
        linesNear_ = linesOfPoints(pointsNear_);
    }

    // Of each point, the lines refused on their own and the valleys not
    // made that pass within twice the tolerance: needed only for a crimp
    // point that no line which stays runs through.
    const Lists& refusedNear() {
        if (refusedNear_.first.empty()) {
            const int made = (int)lines_.size();
            refusedNear_ = linesOfPoints(
                pointsNear(2.0 * tolerance, [&](int id) { return id >= made || !lines_[id].kept; }));
        }
        return refusedNear_;
    }

    // The lines of the rule that run through each crimp point or end
    // within the tolerance of it, those that end at it aside. A line refused
    // on its own still shows that the point sits on a crease of the rule;
    // only the lines that stay fold with it. Each point takes its lines in
    // the order they were gathered.
    void findLinesThroughCrimpPoints() {
        const int made = (int)lines_.size();
        // (crimp point, line or valley not made) within the tolerance.
        std::vector<std::pair<int, int>> near;
        std::vector<int> hits;
        for (int p = 0; p < (int)points_.size(); ++p) {
            if (points_[p].kind != CrimpPoint) continue;
            const int one = oneWith(p);
            // A point without lines of its own that stay folds as it is.
            if (!hasKeptLines(one)) continue;
            const Vec2& at = points_[p].at;
            const sheet::Segment box = sheet::boxAround(sheet::Segment{at, at}, tolerance);
            hits.clear();
            auto meet = [&](const Lists& lines) {
                for (const int* line = lines.begin(p); line != lines.end(p); ++line) {
                    const int id = *line;
                    const sheet::Segment s =
                        id < made ? segmentOf(lines_[id]) : valleysNotMade_[(size_t)(id - made)];
                    if (!overlap(box, sheet::boxAround(s, 0.0)) ||
                        !(sheet::distanceToSegment(at, s) < tolerance))
                        continue;
                    if (id < made &&
                        (oneWith(lines_[id].ends[0]) == one || oneWith(lines_[id].ends[1]) == one))
                        continue;
                    hits.push_back(id);
                }
            };
            meet(linesNear_);
            // The other lines only tell whether the point is judged at all.
            if (hits.empty() && !points_[one].judged) meet(refusedNear());
            for (int id : hits) near.emplace_back(p, id);
        }
        std::vector<std::pair<int, int>> found;  // (point, line)
        for (const std::pair<int, int>& pair : near) {
            const int one = oneWith(pair.first), id = pair.second;
            points_[one].judged = true;
            if (id < made && lines_[id].kept) found.emplace_back(one, id);
        }
        // A line meets each point once, however many of the points joined
        // in it lie on the line.
        std::vector<std::pair<std::pair<int, int>, int>> sorted;
        for (int k = 0; k < (int)found.size(); ++k) sorted.push_back({found[k], k});
        std::sort(sorted.begin(), sorted.end());
        std::vector<char> first(found.size(), 1);
        for (size_t k = 1; k < sorted.size(); ++k)
            if (sorted[k].first == sorted[k - 1].first) first[(size_t)sorted[k].second] = 0;
        through_.build((int)points_.size(), [&](auto give) {
            for (size_t k = 0; k < found.size(); ++k)
                if (first[k]) give(found[k].first, found[k].second);
        });
        throughPoints_.build(made, [&](auto give) {
            for (size_t k = 0; k < found.size(); ++k)
                if (first[k]) give(found[k].second, found[k].first);
        });
    }

    bool hasKeptLines(int p) const {
        for (const int* id = ending_.begin(p); id != ending_.end(p); ++id)
            if (lines_[*id].kept) return true;
        return false;
    }

    // Drops a line, and the other line of its crimp pair; the points it ends
    // at or runs through are judged again.
    void drop(int id) {
        Line& l = lines_[id];
        if (!l.kept) return;
        l.kept = false;
        if (l.pair >= 0) drop(l.pair);
        for (int p : l.ends)
            if (foldPoint(p)) unsettle(oneWith(p));
        for (const int* p = throughPoints_.begin(id); p != throughPoints_.end(id); ++p) unsettle(*p);
    }

    void unsettle(int p) {
        unsettled_.push_back(p);
        settled_[(size_t)p] = 0;
    }

    // A centre or crimp point keeps its lines only as a set that can fold:
    // not one crease alone, nor two at an angle or of opposite folds. On the
    // rim of the paper or of a placed face creases may end as they come.
    // Dropping lines changes what the neighbours have, until nothing
    // changes; a crimp point whose valley goes is left a bend, and loses its
    // pair. The points to judge are those whose lines changed; a point met
    // again with its lines as they were when it was last judged stands as it
    // was judged then.
    void settle() {
        while (!unsettled_.empty()) {
            const int p = unsettled_.back();
            unsettled_.pop_back();
            if (settled_[(size_t)p]) continue;
            settled_[(size_t)p] = 1;
            const Point& point = points_[p];
            if (!point.judged || canFold(p) || onRim(point.at)) continue;
            for (const int* id = ending_.begin(p); id != ending_.end(p); ++id) drop(*id);
        }
    }

    struct Crease {
        double angle;  // a measure that grows with the direction's angle
        Vec2 along;
        double length;
        bool mountain;
    };

    bool canFold(int p) {
        const Vec2& at = points_[p].at;
        std::vector<Crease>& creases = creases_;
        creases.clear();
        bool ending = false;
        auto take = [&](const Vec2& to, char kind) {
            const Vec2 along = to - at;
            const double size = std::fabs(along.x) + std::fabs(along.y), length = distance(Vec2(), along);
            if (!(length >= tolerance)) return;
            // From -2 to 2 round the turn, as atan2 runs from -pi to pi.
            const double angle = along.y < 0.0 ? along.x / size - 1.0 : 1.0 - along.x / size;
            creases.push_back(Crease{angle, along, length, foldsMountain(kind)});
        };
        for (const int* id = ending_.begin(p); id != ending_.end(p); ++id) {
            const Line& l = lines_[*id];
            if (!l.kept) continue;
            ending = true;
            take(points_[(size_t)l.ends[oneWith(l.ends[0]) == p ? 1 : 0]].at, l.kind);
        }
        if (!ending) return true;
        for (const int* id = through_.begin(p); id != through_.end(p); ++id) {
            const Line& l = lines_[*id];
            if (!l.kept) continue;
            for (int end : l.ends) take(points_[(size_t)end].at, l.kind);
        }
        std::sort(creases.begin(), creases.end(),
                  [](const Crease& x, const Crease& y) { return x.angle < y.angle; });
        // Two creases whose far ends lie within the tolerance of one line
        // through the point, on one side of it or on opposite sides.
        auto inLine = [&](const Crease& u, const Crease& v, double side) {
            return side * sheet::dot(u.along, v.along) > 0.0 &&
                   std::fabs(sheet::cross(u.along, v.along)) <= tolerance * std::max(u.length, v.length);
        };
        std::vector<const Crease*>& directions = directions_;
        directions.clear();
        for (const Crease& c : creases)
            if (directions.empty() || !inLine(*directions.back(), c, 1.0)) directions.push_back(&c);
        if (directions.size() > 1 && inLine(*directions.front(), *directions.back(), 1.0))
            directions.pop_back();
        if (directions.size() != 2) return directions.size() > 2;
        bool oneFold = true;
        for (const Crease& c : creases) oneFold = oneFold && c.mountain == creases.front().mountain;
        return oneFold && inLine(*directions[0], *directions[1], -1.0);
    }

    // No line along one of the opposite fold gathered before it stays,
    // whether or not the two share an end: no stretch of paper can be folded
    // both ways. This happens where tucks have almost no width and their
    // molecules and crimps shrink onto their neighbours' creases, and where a
    // molecule folded over onto its neighbours lays a short crease along a
    // long one. A crimp pair is judged as one. Of two lines along each
    // other, the shorter has an end by the longer that is not one of the
    // longer's ends: the lines to look at are those that end at the points
    // by a line, and those that pass by its ends.
    void dropAlongTheOppositeFold() {
        std::vector<char> byALine(points_.size(), 0);
        for (int p = 0; p < (int)points_.size(); ++p)
            byALine[(size_t)p] = linesNear_.begin(p) != linesNear_.end(p);
        Lists ending;  // of each point by a line, the lines that stay and end at it
        ending.build((int)points_.size(), [&](auto give) {
            for (int id = 0; id < (int)lines_.size(); ++id)
                if (lines_[id].kept)
                    for (int p : lines_[id].ends)
                        if (byALine[(size_t)p]) give(p, id);
        });
        std::vector<char> made(lines_.size(), 0);
        auto along = [&](int id) {
            const Line& l = lines_[id];
            const bool mountain = foldsMountain(l.kind);
            const sheet::Segment at = segmentOf(l), box = sheet::boxAround(at, tolerance);
            auto retraces = [&](int other) {
                const Line& o = lines_[other];
                return foldsMountain(o.kind) != mountain && made[(size_t)other] && o.kept &&
                       overlap(box, sheet::boxAround(segmentOf(o), 0.0)) &&
                       sharedStretch(courseOf(at), courseOf(segmentOf(o)), tolerance) > tolerance;
            };
            for (const int* p = pointsNear_.begin(id); p != pointsNear_.end(id); ++p)
                for (const int* other = ending.begin(*p); other != ending.end(*p); ++other)
                    if (retraces(*other)) return true;
            for (int p : lines_[id].ends)
                for (const int* other = linesNear_.begin(p); other != linesNear_.end(p); ++other)
                    if (retraces(*other)) return true;
            return false;
        };
        for (int id = 0; id < (int)lines_.size(); ++id) {
            const Line& l = lines_[id];
            if (!l.kept || (l.pair >= 0 && l.pair < id)) continue;
            if (along(id) || (l.pair >= 0 && along(l.pair))) {
                drop(id);
                continue;
            }
            made[(size_t)id] = 1;
            if (l.pair >= 0) made[(size_t)l.pair] = 1;
        }
    }

    const std::vector<sheet::Segment> outline_;
    const std::vector<PlacedFace> faces_;
    const sheet::Segment layout_;  // the box of the placed faces
    sheet::CellGrid faceGrid_;
    // Made when first needed: most points lie close to the corner they are
    // judged from, and most points can fold.
    std::unique_ptr<sheet::CellGrid> outlineGrid_, rimGrid_;
    std::vector<sheet::Segment> rims_;
    RecordPoints records_;
    std::vector<Line> lines_;
    std::vector<Point> points_;
    std::vector<int> one_;             // of each point, the point it is one with, or -1
    std::vector<PatternNode*> nodes_;  // of each point, the node on it
    sheet::CellGrid pointGrid_;
    std::vector<MidpointMade> midpoints_;
    std::vector<sheet::Segment> valleysNotMade_;
    Lists ending_;         // of each centre and crimp point, the lines that end at it
    Lists pointsNear_;     // of each line that stays, the points other than its ends near it
    Lists linesNear_;      // of each point, the lines that stay and pass near it
    Lists refusedNear_;    // of each crimp point, the other lines of the rule near it
    Lists through_;        // of each point, the lines that run through it
    Lists throughPoints_;  // of each line, the points it runs through
    std::vector<int> unsettled_;
    std::vector<char> settled_;  // judged with its lines as they are
    std::vector<Crease> creases_;
    std::vector<const Crease*> directions_;
};

// The molecule triangle that the valley across side d of a molecule
// triangle runs to: the triangle beyond d, or beyond the edge molecule
// across d.
const PatternFace* valleyNeighbour(const PatternHalfEdge* d) {
    const PatternHalfEdge* U = d->pair;
    const PatternFace* F = U ? U->face : nullptr;
    if (F && F->kind == EdgeMolecule) {
        const PatternHalfEdge* opposite = U->next ? U->next->next : nullptr;
        F = opposite && opposite->pair ? opposite->pair->face : nullptr;
    }
    return F && F->kind == VertexMolecule ? F : nullptr;
}

// A centre on the paper edge itself needs no valley out to it, and a valley
// that cannot be made needs no midpoint.
void makeBoundaryValley(LineMaker& maker, const PatternFace& G, PatternHalfEdge* U) {
    CreasePattern& cp = maker.cp;
    if (!U->vert || !U->pair->vert) return;
    if (!maker.sound(G.centre, 0.5 * (U->vert->pos + U->pair->vert->pos))) return;
    cp.midpoints.push_front(BoundaryMidpoint());
    BoundaryMidpoint* m = &cp.midpoints.front();
    m->owner = &cp;
    m->halfEdge = U;
    m->pos = 0.5 * (U->vert->pos + U->pair->vert->pos);
    m->node = makeNode(cp, &m->pos);
    maker.addBoundaryValley(G, cp.midpoints.begin(), cp.nodes.begin());
}

// Whether a corner of the molecule belongs to a two-sided face that splits a
// tuck (not one of those that line the paper's edge).
bool hasSplitCorner(const PatternFace& f) {
    const PatternHalfEdge* s = f.edge;
    for (int i = countSides(&f); i > 0 && s; --i, s = s->next) {
        const HalfEdge* X = s->vert ? s->vert->modelHalfEdge : nullptr;
        const Face* face = X ? X->face : nullptr;
        if (face && !face->boundaryDigon && face->edge && face->edge->next &&
            face->edge->next->next == face->edge)
            return true;
    }
    return false;
}

// How far beyond the outline a molecule triangle's centre may lie and keep
// its lines. Creases out to a centre farther off stand on blank paper, fold
// no part of the surface, and make the sheet grow to hold them: a triangle
// whose corners lie nearly in line has its centre off by many times its
// size. A centre past the outline by less than the triangle's longest side,
// as obtuse triangles at the paper's edge have them, keeps its lines. A
// split tuck puts the corners of its two-sided faces into the molecules at
// its ends, nearly in line with the corners beside them; the very obtuse
// triangles among them, large as they are, have their centres far beyond
// the paper's edge: they reach as far as their longest side, but no farther
// than a share of the model's size (`scale`), and no less than their
// shortest side. The small triangles that a split puts at a tuck's end, their
// centres just past the outline, keep their valleys.
const double kSplitReach = 0.25;

bool centreOnThePaper(LineMaker& maker, const PatternFace& f) {
    double shortest = INFINITY, longest = 0.0;
    forEachSide(f, [&](const sheet::Segment& s) {
        shortest = std::min(shortest, distance(s.a, s.b));
        longest = std::max(longest, distance(s.a, s.b));
    });
    const Vec2& corner = f.edge->vert->pos;
    // Whatever the reach, a centre closer to a corner than the shortest side
    // stays.
    if (shortest <= longest && distance(f.centre, corner) < shortest) return true;
    const double reach =
        hasSplitCorner(f) ? std::max(shortest, std::min(longest, kSplitReach * maker.scale)) : longest;
    return maker.onThePaper(f.centre, corner, reach);
}

// A valley for every pair of neighbouring molecule triangles, made when the
// second of the two is visited, and one out to every paper-boundary side.
void makeValleys(LineMaker& maker) {
    CreasePattern& cp = maker.cp;
    for (PatternFace& G : cp.faces) {
        if (G.kind != VertexMolecule || G.node || !G.edge || !G.edge->vert) continue;
        const bool onThePaper = centreOnThePaper(maker, G);
        if (onThePaper) G.node = makeNode(cp, &G.centre);
        maker.addCentre(G);
        int sides = countSides(&G);
        PatternHalfEdge* d = G.edge;
        for (int i = 0; i < sides && d; ++i, d = d->next) {
            PatternHalfEdge* U = d->pair;
            if (!U) continue;
            const PatternFace* F = U->face ? valleyNeighbour(d) : nullptr;
            if (onThePaper && !U->face) {
                makeBoundaryValley(maker, G, U);
            } else if (F && F->node && G.node) {
                maker.addValley(G, *F);
            } else if (F && maker.visited(*F)) {
                maker.addValleyNotMade(G.centre, F->centre);
            }
        }
    }
}

// Mountains from every molecule corner to the centres of the triangles
// around it.
void makeMountains(LineMaker& maker) {
    CreasePattern& cp = maker.cp;
    const size_t limit = cp.halfEdges.size();
    for (PatternVertex& t : cp.vertices) {
        if (!t.vtmEdge) continue;
        t.node = makeNode(cp, &t.pos);
        maker.addCorner(t);
        // A corner whose ring of half-edges is broken keeps the mountains
        // found up to the break.
        PatternHalfEdge* e = t.vtmEdge;
        for (size_t steps = 0; e && steps < limit; ++steps) {
            if (e->face && e->face->kind == VertexMolecule && e->face->node) maker.addMountain(t, *e->face);
            e = e->prev ? e->prev->pair : nullptr;
            if (e == t.vtmEdge) break;
        }
    }
}

// A crimp on the inner side of every VTM edge that is not on the paper
// boundary and has a length. A base angle near a right angle sends a crimp
// point tens of edge lengths away, off the pattern altogether; such a point
// gets no lines, since creases beyond the paper's edge fold no part of the
// surface. Near a corner of the outline a crimp may reach a little past it,
// no farther than its VTM edge is long, and keeps its lines. On the pattern
// a point sent that far, or one mirrored into a face by a VTM edge that runs
// against its tuck, has creases through faces, which the pair's own check
// refuses.
void makeCrimps(LineMaker& maker) {
    CreasePattern& cp = maker.cp;
    for (PatternVertex& t : cp.vertices) {
        PatternHalfEdge* h = t.vtmEdge;
        if (!h || !h->pair || !h->pair->face) continue;
        PatternVertex* U = h->vert;
        // Only a molecule corner got a node in this call; any other node is stale.
        if (!U || !U->vtmEdge) continue;
        const double span = distance(t.pos, U->pos);
        if (span < maker.tolerance) continue;

        cp.crimps.push_front(CrimpRecord());
        CrimpRecord* c = &cp.crimps.front();
        c->owner = &cp;
        c->vertex = &t;
        c->node1 = makeNode(cp, &c->point1);
        c->node2 = makeNode(cp, &c->point2);
        c->computePoints();
        if (maker.onThePaper(c->point1, t.pos, span)) maker.addCrimpPair(t, *U, c->node1, CrimpMountain);
        if (maker.onThePaper(c->point2, t.pos, span)) maker.addCrimpPair(t, *U, c->node2, CrimpValley);
    }
}

}  // namespace

void CreasePattern::generateCreaseLines() {
    if (!built) return;
    clearCreaseLines();
    // Lines are judged where the writer and the view put them, on the
    // layout as it stands: a refresh takes the centres from the corners of
    // the refresh before, so the first brings the corners up to date and the
    // second the centres, of triangles flipped since included.
    updatePositions();
    updatePositions();
    LineMaker maker(*this);
    makeValleys(maker);
    makeMountains(maker);
    makeCrimps(maker);
    maker.make();
}
