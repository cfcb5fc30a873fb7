#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "model/console_line.h"
#include "model/memory_use.h"
#include "model/oripoly.h"
#include "model/ray_index.h"

namespace {

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

Vec3 unit(Vec3 a) { return a.normalize(); }

// atan2 of |a x b| and a.b: the unsigned angle between a and b, 0 when either is zero.
double angleBetween(const Vec3& a, const Vec3& b) { return std::atan2(norm(cross(a, b)), dot(a, b)); }

Vec3 cornerPosition(const HalfEdge* h, bool offsetSurface) {
    return offsetSurface ? h->vert->pos + h->vert->offset : h->vert->pos;
}

TriangleRecord makeRecord(const Vec3& origin, const Vec3& e1, const Vec3& e2) {
    TriangleRecord r;
    r.origin = origin;
    r.valid = false;
    r.init(e1, e2);
    return r;
}

// The fan's apex is the corner whose neighbours carry no diagonal; for a
// triangle that is the face's own edge.
HalfEdge* fanApex(const Face& f) {
    HalfEdge* s = f.edge;
    do {
        if (s->prev->diagonals.empty() && s->next->diagonals.empty()) return s;
        s = s->next;
    } while (s != f.edge);
    return f.edge;
}

void buildFan(const Face& f, bool offsetSurface, std::vector<TriangleRecord>& out) {
    out.clear();
    HalfEdge* s = fanApex(f);
    if (s->prev->prev == s) return;  // two-sided: nothing to hit
    Vec3 origin = cornerPosition(s, offsetSurface);
    for (HalfEdge* c = s->prev->prev;; c = c->prev) {
        out.push_back(makeRecord(origin, cornerPosition(c, offsetSurface) - origin,
                                 cornerPosition(c->next, offsetSurface) - origin));
        if (c == s->next) break;
    }
}

bool hasCornerAt(const Face& f, const Vertex* v) {
    const HalfEdge* q = f.edge;
    do {
        if (q->vert == v) return true;
        q = q->next;
    } while (q != f.edge);
    return false;
}

double sumOfMagnitudes(const Vec3& a) { return std::abs(a.x) + std::abs(a.y) + std::abs(a.z); }

bool finite(const Vec3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

const double kEpsilon = std::numeric_limits<double>::epsilon();

// How far the rounding of a record's own coordinates can carry a hit, as a
// share of the distances involved. Scale-free: it grows as the angle at the
// origin nears 0 or pi, where the rows of `inverse` grow long and nearly
// parallel and a hit's coordinates are small differences of large terms.
double coordinateRounding(const TriangleRecord& r) {
    const double* a = r.inverse;
    const double S = norm(r.edge1) * sumOfMagnitudes(Vec3(a[0], a[1], a[2])) +
                     norm(r.edge2) * sumOfMagnitudes(Vec3(a[3], a[4], a[5])) +
                     sumOfMagnitudes(Vec3(a[6], a[7], a[8]));
    return 1e3 * kEpsilon * S * S;
}

// Beyond this share, a hit the coordinates accept may lie anywhere along the
// triangle's line, many times its length away: rounding, not geometry.
bool coordinatesPlaceHits(const TriangleRecord& r) { return coordinateRounding(r) <= 1e-2; }

// The triangle the hit test accepts, with local corners (-0.01, -0.01),
// (1.02, -0.01) and (-0.01, 1.02).
void grownCorners(const TriangleRecord& r, Vec3 g[3]) {
    g[0] = r.origin - 0.01 * r.edge1 - 0.01 * r.edge2;
    g[1] = r.origin + 1.02 * r.edge1 - 0.01 * r.edge2;
    g[2] = r.origin - 0.01 * r.edge1 + 1.02 * r.edge2;
}

double inradius(const Vec3 g[3]) {
    const double perimeter = norm(g[1] - g[0]) + norm(g[2] - g[1]) + norm(g[0] - g[2]);
    return perimeter > 0.0 ? norm(cross(g[1] - g[0], g[2] - g[0])) / perimeter : 0.0;
}

double distanceToSegment(const Vec3& x, const Vec3& a, const Vec3& b) {
    const Vec3 ab = b - a, ax = x - a;
    const double length2 = dot(ab, ab);
    const double s = length2 > 0.0 ? std::min(1.0, std::max(0.0, dot(ax, ab) / length2)) : 0.0;
    return norm(ax - s * ab);
}

// The rounding of the check below, for a start point of coordinates summing
// to `start` in magnitude and a hit `distance` away: far below any distance
// the check is asked about.
double checkRounding(const TriangleRecord& r, double start, double distance) {
    return 64 * kEpsilon *
           (start + distance + sumOfMagnitudes(r.origin) + sumOfMagnitudes(r.edge1) + sumOfMagnitudes(r.edge2));
}

// Whether x lies within `tolerance` of the grown triangle, from distances to
// its sides alone, which a sliver leaves well-conditioned: every point of a
// triangle lies within its inradius of a side.
bool nearGrownTriangle(const TriangleRecord& r, const Vec3& x, double tolerance) {
    Vec3 g[3];
    grownCorners(r, g);
    const double side = std::min({distanceToSegment(x, g[0], g[1]), distanceToSegment(x, g[1], g[2]),
                                  distanceToSegment(x, g[2], g[0])});
    return side <= inradius(g) + tolerance;
}

// rayHit with its direction already normalised the way rayHit does it, so
// that a ray tested against many records is normalised once.
double hitAlongDirection(const TriangleRecord& r, const Vec3& P, const Vec3& d) {
    if (!r.valid) return 0;
    Vec3 q = r.toLocal(r.origin - P);
    Vec3 dl = r.toLocal(d);
    if (dl.z == 0.0) return 0;
    double t = q.z / dl.z;
    double u = t * dl.x - q.x;
    double v = t * dl.y - q.y;
    if (!(u > -0.01 && v > -0.01 && u + v < 1.01)) return 0;
    if (!coordinatesPlaceHits(r) &&
        !nearGrownTriangle(r, P + t * d, checkRounding(r, sumOfMagnitudes(P), std::abs(t))))
        return 0;
    return t;
}

Vec3 rayDirection(Vec3 d) {
    if (dot(d, d) != 1.0) d.normalize();
    return d;
}

double largestMagnitude(const Vec3& a) {
    return std::max(std::abs(a.x), std::max(std::abs(a.y), std::abs(a.z)));
}

// The records one pass of rays is cast against, each with what excludes it
// from a ray: its face when the face has a corner at the ray's vertex, or the
// strip's own vertex. A search gives exactly the limit of testing every
// record that is not excluded: the limit is a minimum, and a record whose
// hit region the ray does not come near within the limit cannot lower it.
// Built for the records as they are; it lives only as long as the pass that
// built it. Before build(), every ray tests every record.
class RecordSearch {
public:
    explicit RecordSearch(size_t faceCount) : faceStamp_(faceCount, 0), faceTouches_(faceCount, 0) {}

    // The most a search over `records` records of `faces` faces holds: its
    // entries, pushed one by one, beside the index being built and the
    // triangles it is built from.
    static double bytesFor(double records, double faces) {
        return 2.0 * records * (sizeof(Entry) + sizeof(int)) + RayIndex::bytesFor(records) +
               faces * (sizeof(unsigned) + sizeof(char));
    }

    void addFace(const Face& f, int slot, const std::vector<TriangleRecord>& records) {
        for (const TriangleRecord& r : records)
            if (r.valid) entries_.push_back({&r, &f, slot, nullptr});
    }

    void addStrip(const HalfEdge& h) {
        for (const TriangleRecord& r : h.stripTriangles)
            if (r.valid) entries_.push_back({&r, nullptr, -1, h.vert});
    }

    // For rays from the vertices' positions that look no farther than `reach`.
    void build(double reach, const std::list<Vertex>& vertices) {
        reach_ = reach;
        startScale_ = 0.0;
        for (const Vertex& v : vertices) startScale_ = std::max(startScale_, largestMagnitude(v.pos));
        std::vector<RayIndex::Triangle> triangles;
        triangles.reserve(entries_.size());
        double scale = std::max(reach, startScale_);
        for (size_t i = 0; i < entries_.size(); ++i) {
            RayIndex::Triangle t;
            Vec3 corners[3];
            if (std::isfinite(reach) && std::isfinite(startScale_) &&
                entries_[i].record->hitRegion(reach, startScale_, corners, t.pad)) {
                t.a = corners[0];
                t.b = corners[1];
                t.c = corners[2];
                t.id = static_cast<int>(i);
                triangles.push_back(t);
                scale = std::max(
                    {scale, largestMagnitude(t.a), largestMagnitude(t.b), largestMagnitude(t.c), t.pad});
            } else {
                always_.push_back(static_cast<int>(i));
            }
        }
        // The corners above, and the frames and slab tests of the index,
        // round by a few eps of the largest coordinate in play. Near the
        // smallest doubles rounding is no longer relative, and near the
        // largest the index's sums could overflow: there every ray tests
        // every record.
        indexed_ = scale >= 1e-100 && scale <= 1e300;
        if (indexed_) {
            index_.build(std::move(triangles), 1e-9 * scale);
        } else {
            always_.clear();
        }
    }

    // Shortens `limit` to the nearest hit in front of P, after scaling the
    // hit distance by `share`.
    void limitByRecords(const Vertex* v, const Vec3& P, const Vec3& dir, double share, double& limit) {
        if (++stamp_ == 0) {
            std::fill(faceStamp_.begin(), faceStamp_.end(), 0);
            stamp_ = 1;
        }
        auto test = [&](const Entry& e) {
            if (excluded(e, v)) return;
            double t = share * hitAlongDirection(*e.record, P, dir);
            if (0 < t && t < limit) limit = t;
        };
        // Only the rays the index was built for may use it.
        if (!indexed_ || !(limit / share <= reach_) || !(largestMagnitude(P) <= startScale_)) {
            for (const Entry& e : entries_) test(e);
            return;
        }
        for (int i : always_) test(entries_[i]);
        // A little beyond the farthest t that can still lower the limit.
        auto reach = [&] { return limit / share * (1 + 1e-9); };
        index_.search(P, dir, reach(), [&](int i) {
            test(entries_[i]);
            return reach();
        });
    }

private:
    struct Entry {
        const TriangleRecord* record;
        const Face* face;
        int faceSlot;
        const Vertex* stripVertex;
    };

    bool excluded(const Entry& e, const Vertex* v) {
        if (!e.face) return e.stripVertex == v;
        if (faceStamp_[e.faceSlot] != stamp_) {
            faceStamp_[e.faceSlot] = stamp_;
            faceTouches_[e.faceSlot] = hasCornerAt(*e.face, v);
        }
        return faceTouches_[e.faceSlot];
    }

    std::vector<Entry> entries_;
    // Those the index leaves out: records whose hits cannot be bounded in doubles.
    std::vector<int> always_;
    RayIndex index_;
    bool indexed_ = false;
    double reach_ = 0.0;
    double startScale_ = 0.0;  // the largest coordinate of a ray's start
    // Whether a face has a corner at the current ray's vertex, found once per ray.
    std::vector<unsigned> faceStamp_;
    std::vector<char> faceTouches_;
    unsigned stamp_ = 0;
};

double firstLimit(const Polyhedron& m) { return 0.1 * norm(m.bboxSize()); }

// The records of the first pass: the fans of the faces on the surface.
RecordSearch surfaceRecords(const Polyhedron& m) {
    RecordSearch search(m.faces.size());
    int slot = 0;
    for (const Face& f : m.faces) search.addFace(f, slot++, f.triangles);
    return search;
}

// The records of the second pass: the fans on the offset surface and the
// strips between the two surfaces.
RecordSearch offsetRecords(const Polyhedron& m) {
    RecordSearch search(m.faces.size());
    int slot = 0;
    for (const Face& f : m.faces) search.addFace(f, slot++, f.offsetTriangles);
    for (const HalfEdge& h : m.halfEdges) search.addStrip(h);
    return search;
}

void offsetAlongNormals(Polyhedron& m, Vertex* v, RecordSearch& search) {
    v->offset = Vec3();
    if (v->edge.empty()) return;

    HalfEdge* first = v->edge[0]->pair;
    HalfEdge* s = first;
    do {
        if (s->face) v->offset = v->offset + (-s->cornerAngle) * s->face->normal;
        s = s->next->pair;
    } while (s != first);

    Vec3 dir = unit(v->offset);
    double limit = firstLimit(m);
    search.limitByRecords(v, v->pos, rayDirection(dir), 0.5, limit);
    v->offset = dir * limit;
}

void limitAlongOffset(Vertex* v, RecordSearch& search) {
    double L = norm(v->offset);
    Vec3 dir = unit(v->offset);
    search.limitByRecords(v, v->pos, rayDirection(dir), 1.0, L);
    v->offset = dir * L;
}

}  // namespace

double recordSearchBytes(double records, double faces) { return RecordSearch::bytesFor(records, faces); }

void TriangleRecord::init(const Vec3& e1, const Vec3& e2) {
    edge1 = e1;
    edge2 = e2;
    Vec3 n = unit(cross(e1, e2));
    // Columns e1, e2, n: the rows of the inverse are the cross products of
    // the other two columns over the determinant.
    Vec3 r0 = cross(e2, n), r1 = cross(n, e1), r2 = cross(e1, e2);
    double det = dot(e1, r0);
    if (det == 0.0) return;
    const Vec3 rows[3] = {r0 / det, r1 / det, r2 / det};
    for (int i = 0; i < 3; ++i) {
        inverse[3 * i] = rows[i].x;
        inverse[3 * i + 1] = rows[i].y;
        inverse[3 * i + 2] = rows[i].z;
    }
    valid = true;
}

Vec3 TriangleRecord::toLocal(const Vec3& p) const {
    return Vec3(inverse[0] * p.x + inverse[1] * p.y + inverse[2] * p.z,
                inverse[3] * p.x + inverse[4] * p.y + inverse[5] * p.z,
                inverse[6] * p.x + inverse[7] * p.y + inverse[8] * p.z);
}

double TriangleRecord::rayHit(Vec3 P, Vec3 d) const { return hitAlongDirection(*this, P, rayDirection(d)); }

bool TriangleRecord::hitRegion(double reach, double scale, Vec3 corners[3], double& pad) const {
    grownCorners(*this, corners);
    const double rel = coordinateRounding(*this);
    if (rel <= 1e-2) {
        // What the coordinates accept, carried back to space: the distances
        // from the start to the hit and across the triangle, and the
        // magnitudes of the coordinates subtracted, times the rounding.
        pad = rel * (2 * reach + 3.09 * (norm(edge1) + norm(edge2)) + sumOfMagnitudes(origin) + 3 * scale);
    } else {
        // What the check of the hit against the triangle lets through.
        pad = inradius(corners) + 2 * checkRounding(*this, 3 * scale, reach);
    }
    return finite(corners[0]) && finite(corners[1]) && finite(corners[2]) && std::isfinite(pad);
}

void Polyhedron::computeOffsets() {
    consolePrintf("_");
    for (Face& f : faces) buildFan(f, false, f.triangles);
    {
        RecordSearch search = surfaceRecords(*this);
        search.build(firstLimit(*this) / 0.5, vertices);
        for (Vertex& v : vertices) {
            offsetAlongNormals(*this, &v, search);
            consolePrintf(".");
        }
    }
    for (Face& f : faces) buildFan(f, true, f.offsetTriangles);
    for (HalfEdge& h : halfEdges) {
        Vec3 A = h.vert->pos, B = h.pair->vert->pos;
        Vec3 A1 = A + h.vert->offset, B1 = B + h.pair->vert->offset;
        Vec3 m = (A1 + B1) / 2, mu = (A + B) / 2;
        h.stripTriangles.push_back(makeRecord(A, A1 - A, m - A));
        h.stripTriangles.push_back(makeRecord(mu, A - mu, m - mu));
    }
    {
        RecordSearch search = offsetRecords(*this);
        double reach = 0.0;
        for (const Vertex& v : vertices) reach = std::max(reach, norm(v.offset));
        search.build(reach, vertices);
        for (Vertex& v : vertices) limitAlongOffset(&v, search);
    }
    for (HalfEdge& h : halfEdges) h.computeTuckAngle();
}

// Alone, with no index built for the records, a vertex tests every record.
void Polyhedron::computeVertexOffset(Vertex* v) {
    RecordSearch search = surfaceRecords(*this);
    offsetAlongNormals(*this, v, search);
}

void Polyhedron::limitVertexOffset(Vertex* v) {
    RecordSearch search = offsetRecords(*this);
    limitAlongOffset(v, search);
}

void HalfEdge::computeTuckAngle() {
    Vec3 P0 = vert->pos, P1 = pair->vert->pos;
    Vec3 O0 = vert->offset, O1 = pair->vert->offset;
    Vec3 s = unit(O0);
    Vec3 m = (P0 + O0 + P1 + O1) / 2;
    Vec3 c = unit(m - P0);
    Vec3 a = unit(P1 - P0);
    tuckAngle = angleBetween(s, c) + angleBetween(c, a);
}
