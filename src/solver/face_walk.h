#ifndef PLICATROPE_SOLVER_FACE_WALK_H
#define PLICATROPE_SOLVER_FACE_WALK_H

#include <climits>
#include <deque>
#include <unordered_map>
#include <vector>

#include "model/oripoly.h"

// The depth-first traversals that lay faces out from one face: a face is
// entered with a depth, and from each half-edge n of its cycle, taken in
// cycle order from the half-edge it was entered by, the face across n is
// entered with depth + 1 whenever that is less than the depth it has (or it
// has none), with everything reached from it. Entered again and again, a
// face keeps what its last entry wrote.
//
// That last entry is its first one at its shortest-path depth: no entry
// comes below that depth, and none can follow at it, since only a greater
// depth is replaced. An entry at a greater depth only leads to further ones
// at greater depths, and leaves a depth that a shortest path still replaces.
// So the entries that stand are those of a depth-first walk over the
// shortest-path edges alone (from a face to a neighbour one step deeper), in
// cycle order, entering each face once: every face is entered once and every
// half-edge looked at once or twice.
//
// A face that already has a depth at or below its shortest-path depth when
// the walk starts is never entered and leads nowhere; the breadth-first
// depths below leave it out as a wall.
//
// Walk provides:
//   typedef ... State;                            what an entry passes on
//   HalfEdge* across(HalfEdge* n);                the half-edge of the face that
//                                                 n leads into, or null
//   void enter(HalfEdge* e, int depth, State& s); enters e's face (and may
//                                                 adjust what it passes on)
//   State toward(HalfEdge* n, const State& at);   the state of the face across n
//   void pass(HalfEdge* n, State& at);            moves on past n
//
// All the memory a walk needs is had when it is planned, before any face is
// entered: memory that runs out (std::bad_alloc) leaves every face as it was.
template <class Walk>
class ShortestPathWalk {
public:
    typedef typename Walk::State State;

    // Finds the faces to enter and their depths. With `afresh` every face
    // counts as not yet placed, as resetFaceDepths leaves them.
    ShortestPathWalk(HalfEdge* root, int rootDepth, Walk& walk, bool afresh)
        : root_(root), rootDepth_(rootDepth), walk_(walk) {
        if (!root || !root->face) {
            root_ = nullptr;
            return;
        }
        std::deque<Face*> queue;
        slots_[root->face] = Slot{rootDepth, false};
        queue.push_back(root->face);
        size_t entries = 1;
        while (!queue.empty()) {
            Face* f = queue.front();
            queue.pop_front();
            const int d = slots_[f].depth + 1;
            HalfEdge* n = f->edge;
            do {
                HalfEdge* q = n ? walk.across(n) : nullptr;
                if (q && slots_.find(q->face) == slots_.end()) {
                    bool blocked = !afresh && q->face->depth >= 0 && q->face->depth <= d;
                    slots_[q->face] = Slot{blocked ? kWall : d, false};
                    if (!blocked) {
                        queue.push_back(q->face);
                        ++entries;
                    }
                }
                n = n ? n->next : nullptr;
            } while (n && n != f->edge);
        }
        // Each face is entered once, so the stack never holds more frames.
        stack_.reserve(entries);
    }

    // Enters the faces; allocates nothing.
    void run(State rootState) {
        if (!root_) return;
        enter(root_, rootDepth_, rootState);
        while (!stack_.empty()) {
            Frame& f = stack_.back();
            HalfEdge* n = f.n;
            const int depth = f.depth;
            HalfEdge* q = walk_.across(n);
            Slot* slot = q ? slotOf(q->face) : nullptr;
            bool deeper = slot && slot->depth == depth + 1 && !slot->entered;
            State next = deeper ? walk_.toward(n, f.at) : State();
            walk_.pass(n, f.at);
            f.n = n->next;
            if (!f.n || f.n == f.start) stack_.pop_back();  // invalidates f
            if (deeper) enter(q, depth + 1, next);
        }
    }

private:
    // Breadth-first depths of the faces that will be entered; a wall has a
    // depth that no step reaches.
    struct Slot {
        int depth;
        bool entered;
    };
    static const int kWall = INT_MIN;

    // Depth-first on an explicit stack: a long strip of faces would
    // otherwise nest one call per face.
    struct Frame {
        HalfEdge* start;
        HalfEdge* n;
        State at;
        int depth;
    };

    Slot* slotOf(const Face* f) {
        auto found = slots_.find(f);
        return found == slots_.end() ? nullptr : &found->second;
    }

    void enter(HalfEdge* e, int depth, State s) {
        if (Slot* slot = slotOf(e->face)) slot->entered = true;
        walk_.enter(e, depth, s);
        stack_.push_back(Frame{e, e, s, depth});
    }

    HalfEdge* root_;
    int rootDepth_;
    Walk& walk_;
    std::unordered_map<const Face*, Slot> slots_;
    std::vector<Frame> stack_;
};

template <class Walk>
void walkShortestPaths(HalfEdge* root, int rootDepth, typename Walk::State rootState, Walk& walk) {
    ShortestPathWalk<Walk>(root, rootDepth, walk, false).run(rootState);
}

// The walk from the first face of a model whose faces are all to be placed
// again: the depths are reset only once the walk's memory is had.
template <class Walk>
void walkAllFacesFrom(Polyhedron& model, HalfEdge* root, typename Walk::State rootState, Walk& walk) {
    ShortestPathWalk<Walk> planned(root, 0, walk, true);
    model.resetFaceDepths();
    planned.run(rootState);
}

#endif
