#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <list>
#include <new>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/console_line.h"
#include "model/oripoly.h"

namespace {

typedef std::list<HalfEdge*> Walk;
typedef Polyhedron::PerimeterPos Pos;

// The walk is read cyclically: the entry after the last is the first.
Pos cyclicNext(Walk& walk, Pos p) {
    ++p;
    return p == walk.end() ? walk.begin() : p;
}

Pos cyclicPrev(Walk& walk, Pos p) {
    if (p == walk.begin()) p = walk.end();
    return --p;
}

Pos findEntry(Walk& walk, HalfEdge* h) {
    for (Pos p = walk.begin(); p != walk.end(); ++p)
        if (*p == h) return p;
    return walk.end();
}

Pos findLastEntry(Walk& walk, HalfEdge* h) {
    Pos found = walk.end();
    for (Pos p = walk.begin(); p != walk.end(); ++p)
        if (*p == h) found = p;
    return found;
}

void markEdgeAndHead(HalfEdge* h) {
    h->onCut = true;
    h->pair->onCut = true;
    h->vert->onCut = true;
}

bool hasBoundary(const Polyhedron& m) {
    for (const HalfEdge& h : m.halfEdges)
        if (!h.face) return true;
    return false;
}

// Pruning and branch deletion keep at least this many entries. A cut hung on
// the boundary may shrink to the boundary itself; a closed surface keeps a
// few edges so that it can still be opened.
int shortestWalk(const Polyhedron& m) { return hasBoundary(m) ? 0 : m.minPerimeter; }

// The half-edges of f's cycle from f->edge; false when the cycle is not a
// closed loop of paired half-edges.
bool collectCycle(Face* f, size_t limit, std::vector<HalfEdge*>& cycle) {
    if (!f || !f->edge) return false;
    HalfEdge* q = f->edge;
    do {
        if (!q->pair || !q->next || !q->prev || !q->vert || cycle.size() >= limit) return false;
        cycle.push_back(q);
        q = q->next;
    } while (q != f->edge);
    return true;
}

// --- distances ---

// Distances to the cut are compared in whole grains, a billionth of the
// longest edge: paths whose lengths differ by rounding alone are equally
// long, so that the ties of a symmetric model go the same way in any units.
double distanceGrain(const Polyhedron& m) {
    double longest = 0.0;
    for (const HalfEdge& h : m.halfEdges) longest = std::max(longest, h.length);
    return std::isfinite(longest) && longest > 0.0 ? 1e-9 * longest : 1.0;
}

double grains(double distance, double grain) { return std::floor(distance / grain); }

// The open set of the search: the smallest distance comes first, and of equal
// ones the vertex listed first, where a vertex keeps the place it was first
// listed at until it is taken out. Entries left behind by a distance lowered
// since are skipped when they come up.
class OpenSet {
public:
    explicit OpenSet(double grain) : grain_(grain) {}

    double grain() const { return grain_; }

    void add(Vertex* v) {
        auto listed = place_.emplace(v, next_);
        if (listed.second) ++next_;
        heap_.push(Entry{grains(v->cutDistance, grain_), v->cutDistance, listed.first->second, v});
    }

    Vertex* takeNearest() {
        while (!heap_.empty()) {
            Entry e = heap_.top();
            heap_.pop();
            auto listed = place_.find(e.vertex);
            if (listed == place_.end() || listed->second != e.place || e.distance != e.vertex->cutDistance)
                continue;
            place_.erase(listed);
            return e.vertex;
        }
        return nullptr;
    }

private:
    struct Entry {
        double key;  // the distance in grains
        double distance;
        size_t place;
        Vertex* vertex;
        bool operator>(const Entry& o) const { return key > o.key || (key == o.key && place > o.place); }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap_;
    std::unordered_map<const Vertex*, size_t> place_;
    size_t next_ = 0;
    double grain_;
};

void relaxAround(Vertex* r, OpenSet& open) {
    if (r->edge.empty()) return;
    HalfEdge* first = r->edge[0];
    HalfEdge* s = first;
    // Bounded by the number of outgoing half-edges, so a broken rotation cannot spin.
    for (size_t steps = 0; s && steps < r->edge.size(); ++steps) {
        double d = r->cutDistance + (s->onCut ? 0.0 : s->length);
        if (grains(d, open.grain()) < grains(s->vert->cutDistance, open.grain())) {
            s->vert->cutDistance = d;
            s->vert->towardCut = s->pair;
            open.add(s->vert);
        }
        s = s->prev ? s->prev->pair : nullptr;
        if (s == first) break;
    }
}

// --- flooding ---

bool growFlood(Walk& walk) {
    bool grew = false;
    for (Pos b = walk.begin(); b != walk.end();) {
        HalfEdge* d = (*b)->pair;
        if (!d->face || d->face->flooded) {
            ++b;
            continue;
        }
        for (HalfEdge* x = d->next; x != d; x = x->next) walk.insert(b, x);
        d->face->flooded = true;
        b = walk.erase(b);
        grew = true;
    }
    return grew;
}

void pruneSpikes(Walk& walk, int shortest) {
    if (walk.empty()) return;
    Pos d = walk.begin();
    Pos e = std::next(d);
    while (d != walk.end()) {
        if (e == walk.end()) e = walk.begin();
        if ((int)walk.size() <= shortest || walk.size() <= 2) return;
        if ((*d)->pair == *e) {
            Pos before = cyclicPrev(walk, d);
            Pos after = cyclicNext(walk, e);
            walk.erase(d);
            walk.erase(e);
            d = before;
            e = after;
        } else {
            ++d;
            ++e;
        }
    }
}

// --- moving the cut across a face ---

// Near side: the run's own half-edges leave the walk, which now passes
// outside f along the pairs of f's other half-edges.
void rerouteNearSide(Walk& walk, Pos at, HalfEdge* rs, Face* f) {
    while (!walk.empty() && (*at)->face == f && (*at)->onCut) {
        (*at)->visited = true;
        at = walk.erase(at);
        if (at == walk.end()) at = walk.begin();
    }
    for (HalfEdge* x = rs->prev; !x->visited; x = x->prev) walk.insert(at, x->pair);
}

// Far side: the entries across the run leave the walk, which now passes
// along f's own other half-edges. A further cut branch at a vertex inside the
// run ends the removal there; the run's edges before that vertex then go back
// in with the others and stay cut, so only the part of the run beyond the
// branch leaves the cut, and the walk still joins up.
void rerouteFarSide(Walk& walk, Pos at, HalfEdge* be, Face* f) {
    while (!walk.empty() && (*at)->onCut && (*at)->pair->face == f) {
        (*at)->pair->visited = true;
        at = walk.erase(at);
        if (at == walk.end()) at = walk.begin();
    }
    for (HalfEdge* x = be->next; !x->visited; x = x->next) walk.insert(at, x);
}

bool walkJoinsUp(const Walk& walk) {
    for (auto it = walk.begin(); it != walk.end(); ++it) {
        auto nx = std::next(it);
        if (nx == walk.end()) nx = walk.begin();
        if ((*it)->vert != (*nx)->prev->vert) return false;
    }
    return true;
}

// --- adding a path ---

// Unfolds the freshly marked edges into the walk depth first, corner by corner.
void spliceMarkedEdges(Walk& walk) {
    for (Pos d = walk.begin(); d != walk.end(); ++d) {
        Pos b = cyclicNext(walk, d);
        HalfEdge* x = (*d)->next;
        // A sound corner reaches b within one turn around the vertex.
        size_t steps = 0;
        while (x != *b && steps <= (*d)->vert->edge.size()) {
            if (x->onCut) {
                d = walk.insert(b, x);
                b = walk.insert(b, x->pair);
                x = x->next;
                steps = 0;
            } else {
                x = x->pair->next;
                ++steps;
            }
        }
    }
}

// What a cut edit may change, kept aside by the edit just before its first
// change, so that an edit that memory runs out in half-way can be taken back
// whole; putting it back allocates nothing. Between edits the half-edges'
// cut marks are those that the walk gives, and the scratch marks of flooding
// and moving are clear, so those come back from the walk and by clearing:
// only the walk and the vertices' marks are kept, which costs far less than
// a pass over the half-edges.
class CutState {
public:
    // Only the first call of an edit keeps anything.
    void keep(const Polyhedron& m) {
        if (kept_) return;
        perimeter_ = m.perimeter;
        openSet_ = m.openSet;
        vertices_.reserve(m.vertices.size());
        for (const Vertex& v : m.vertices) vertices_.push_back({v.cutDistance, v.towardCut, v.onCut});
        kept_ = true;
    }

    // Back to what keep() saw; nothing to do when the edit changed nothing yet.
    void restore(Polyhedron& m) {
        if (!kept_) return;
        m.perimeter.swap(perimeter_);
        m.openSet.swap(openSet_);
        m.clearCutFlags();
        for (HalfEdge* h : m.perimeter) h->onCut = h->pair->onCut = true;
        auto k = vertices_.begin();
        for (Vertex& v : m.vertices) {
            v.cutDistance = k->cutDistance;
            v.towardCut = k->towardCut;
            v.onCut = k->onCut;
            ++k;
        }
        m.clearVisited();
        m.clearFlooded();
        kept_ = false;
    }

private:
    struct VertexMarks {
        double cutDistance;
        HalfEdge* towardCut;
        bool onCut;
    };
    bool kept_ = false;
    std::list<HalfEdge*> perimeter_;
    std::list<Vertex*> openSet_;
    std::vector<VertexMarks> vertices_;
};

// Runs one edit of the cut as a whole: memory running out anywhere in it
// takes it back and is said in one line. An edit refused as it stands has
// changed nothing. The edits print only once nothing can fail any more.
template <class Edit>
bool editCut(Polyhedron& m, const char* step, Edit edit) {
    CutState saved;
    try {
        return edit(saved);
    } catch (const std::bad_alloc&) {
        saved.restore(m);
    }
    LayoutSolver::sayOutOfMemory(step, m.numVertices, m.numEdges, m.numFaces, "the cut stays as it was");
    return false;
}

void sayWalkLength(size_t entries) { consoleLine("%delem\n", (int)entries); }

// The cut marks and the distances to the cut, from the walk as it stands.
void markWalk(Polyhedron& m) {
    m.clearCutFlags();
    for (HalfEdge* h : m.perimeter) markEdgeAndHead(h);
    m.computeCutDistances();
}

// The cut edits of the members below (addCutPath and the others), without
// their console lines. Each has `saved` keep the cut before its first change,
// and returns false, having changed nothing, where it is refused as it
// stands.

bool addPath(Polyhedron& m, HalfEdge* h, CutState& saved) {
    if (!h || !h->pair) return false;
    if (h->vert->cutDistance == 0.0 && h->pair->vert->cutDistance == 0.0) return false;
    saved.keep(m);
    HalfEdge* p = h->pair->vert->cutDistance > h->vert->cutDistance ? h : h->pair;
    bool startsOnCut = p->vert->onCut;
    markEdgeAndHead(p);
    p->pair->vert->onCut = true;
    // The path ends at the first vertex already on the cut, as the Cut tool's
    // preview does; going on there (possible only across zero-length edges)
    // would close a loop in the cut.
    if (!startsOnCut) {
        for (HalfEdge* t = p->vert->towardCut; t && !t->onCut; t = t->vert->towardCut) {
            bool reachesCut = t->vert->onCut;
            markEdgeAndHead(t);
            if (reachesCut) break;
        }
    }
    spliceMarkedEdges(m.perimeter);
    markWalk(m);
    return true;
}

bool deleteBranch(Polyhedron& m, HalfEdge* h, CutState& saved) {
    if (!h || !h->pair || (int)m.perimeter.size() <= shortestWalk(m)) return false;
    Pos i1 = findLastEntry(m.perimeter, h);
    Pos i2 = findLastEntry(m.perimeter, h->pair);
    if (i1 == m.perimeter.end() || i2 == m.perimeter.end()) return false;
    saved.keep(m);
    int a = m.branchLength(i1, i2);
    int b = m.branchLength(i2, i1);
    if (a <= b)
        m.removeBranch(i1, i2);
    else
        m.removeBranch(i2, i1);
    markWalk(m);
    return true;
}

bool moveAcross(Polyhedron& m, Face* f, CutState& saved) {
    std::vector<HalfEdge*> cycle;
    if (!collectCycle(f, m.halfEdges.size(), cycle)) return false;
    auto cutAcross = [](const HalfEdge* q) { return q->pair->onCut && q->pair->face; };
    int starts = 0, ends = 0, touches = 0;
    HalfEdge* rs = nullptr;
    HalfEdge* be = nullptr;
    for (HalfEdge* q : cycle) {
        if (q->onCut != q->pair->onCut || q->pair->face == f) return false;
        if (q->onCut && !q->prev->onCut) {
            ++starts;
            if (!rs) rs = q;
        }
        if (cutAcross(q) && !cutAcross(q->next)) {
            ++ends;
            if (!be) be = q;
        }
        if (!q->onCut && q->vert->onCut) ++touches;
    }
    if (starts != 1 || ends != 1 || touches != 1) return false;
    Pos nearPos = findEntry(m.perimeter, rs);
    Pos farPos = findEntry(m.perimeter, be->pair);
    if (nearPos == m.perimeter.end() || farPos == m.perimeter.end()) return false;

    saved.keep(m);
    m.clearVisited();
    rerouteNearSide(m.perimeter, nearPos, rs, f);
    m.clearVisited();
    rerouteFarSide(m.perimeter, farPos, be, f);
    m.clearVisited();
    // A rewrite that would not join up is refused, and so taken back.
    if (!walkJoinsUp(m.perimeter)) {
        saved.restore(m);
        return false;
    }
    markWalk(m);
    return true;
}

// Loading floods before the geometry pass measures the edges; the distances
// to the cut need them. The values are those that pass computes, so a later
// flood, which finds them measured, leaves them alone.
void measureEdgeLengths(Polyhedron& m) {
    for (HalfEdge& h : m.halfEdges) {
        Vec3 a = h.prev->vert->pos - h.vert->pos;
        h.length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    }
}

// Adds, as a click of the Cut tool on its first edge would, the shortest path
// to the cut from the vertex farthest from it (the first such in list order).
bool addPathFromFarthestVertex(Polyhedron& m, bool measureEdges, CutState& saved) {
    if (measureEdges) measureEdgeLengths(m);
    m.computeCutDistances();
    const double grain = distanceGrain(m);
    Vertex* farthest = nullptr;
    for (Vertex& v : m.vertices)
        if (!v.onCut && v.towardCut &&
            (!farthest || grains(v.cutDistance, grain) > grains(farthest->cutDistance, grain)))
            farthest = &v;
    return farthest && addPath(m, farthest->towardCut, saved);
}

// The walk's lengths as the console reports them: after flooding and, where
// a path was added to a closed surface's short cut, after that (else 0).
struct FloodLengths {
    size_t flooded = 0;
    size_t withPath = 0;
};

bool floodWalk(Polyhedron& m, Face* f, bool measureEdges, FloodLengths& lengths, CutState& saved) {
    std::vector<HalfEdge*> cycle;
    if (!collectCycle(f, m.halfEdges.size(), cycle)) return false;
    saved.keep(m);
    m.clearCutFlags();
    m.perimeter.clear();
    m.clearFlooded();
    m.perimeter.assign(cycle.begin(), cycle.end());
    f->flooded = true;
    int shortest = shortestWalk(m);
    bool grew;
    do {
        grew = growFlood(m.perimeter);
        pruneSpikes(m.perimeter, shortest);
    } while (grew);
    markWalk(m);
    m.clearFlooded();
    lengths.flooded = m.perimeter.size();
    // With only the few edges left by pruning, a closed surface's layout must
    // enclose all its face area between the two sides of that short cut, which
    // takes enormous tucks. One more path, from the vertex farthest from the
    // cut, lets it open up.
    if (!hasBoundary(m) && (int)m.perimeter.size() <= m.minPerimeter &&
        addPathFromFarthestVertex(m, measureEdges, saved))
        lengths.withPath = m.perimeter.size();
    return true;
}

void sayFloodLengths(const FloodLengths& lengths) {
    sayWalkLength(lengths.flooded);
    if (lengths.withPath) sayWalkLength(lengths.withPath);
}

}  // namespace

void Polyhedron::clearCutFlags() {
    for (HalfEdge& h : halfEdges) {
        h.onCut = false;
        if (h.vert) h.vert->onCut = false;
    }
}

void Polyhedron::markCut() {
    markWalk(*this);
    sayWalkLength(perimeter.size());
}

void Polyhedron::computeCutDistances() {
    Vertex* seed = nullptr;
    for (Vertex& v : vertices) {
        v.cutDistance = std::numeric_limits<double>::infinity();
        v.towardCut = nullptr;
        if (v.onCut) seed = &v;
    }
    openSet.clear();
    if (!seed) return;
    seed->cutDistance = 0.0;
    OpenSet open(distanceGrain(*this));
    for (Vertex* r = seed; r; r = open.takeNearest()) relaxAround(r, open);
}

void Polyhedron::floodFirstCut(Face* f) {
    FloodLengths lengths;
    // Loading drops the whole model when memory runs out: what this keeps
    // is never put back.
    CutState unused;
    if (floodWalk(*this, f, true, lengths, unused)) sayFloodLengths(lengths);
}

bool Polyhedron::floodFromFace(Face* f) {
    FloodLengths lengths;
    if (!editCut(*this, "flood the cut",
                 [&](CutState& saved) { return floodWalk(*this, f, false, lengths, saved); }))
        return false;
    sayFloodLengths(lengths);
    return true;
}

bool Polyhedron::moveCutAcrossFace(Face* f) {
    if (!editCut(*this, "move the cut", [&](CutState& saved) { return moveAcross(*this, f, saved); }))
        return false;
    sayWalkLength(perimeter.size());
    checkTopology();
    return true;
}

bool Polyhedron::deleteCutBranch(HalfEdge* h) {
    if (!editCut(*this, "delete the cut branch",
                 [&](CutState& saved) { return deleteBranch(*this, h, saved); }))
        return false;
    sayWalkLength(perimeter.size());
    return true;
}

bool Polyhedron::addCutPath(HalfEdge* h) {
    if (!editCut(*this, "add the cut path", [&](CutState& saved) { return addPath(*this, h, saved); }))
        return false;
    sayWalkLength(perimeter.size());
    return true;
}

int Polyhedron::branchLength(PerimeterPos p, PerimeterPos q) {
    int n = 0;
    for (;;) {
        if ((*p)->pair != *q) return INT_MAX;
        ++n;
        p = cyclicNext(perimeter, p);
        if (p == q) return n;
        q = cyclicPrev(perimeter, q);
    }
}

// Checks the mirrored pairs out to the turning point before removing any, so
// that a branch that forks is left whole. Iterative, so a long branch cannot
// exhaust the stack.
bool Polyhedron::removeBranch(PerimeterPos p, PerimeterPos q) {
    std::vector<std::pair<PerimeterPos, PerimeterPos>> mirrored;
    for (;;) {
        if ((*p)->pair != *q) return false;
        mirrored.emplace_back(p, q);
        PerimeterPos pNext = cyclicNext(perimeter, p);
        if (pNext == q) break;
        p = pNext;
        q = cyclicPrev(perimeter, q);
    }
    for (auto it = mirrored.rbegin(); it != mirrored.rend(); ++it) {
        perimeter.erase(it->first);
        perimeter.erase(it->second);
    }
    return true;
}
