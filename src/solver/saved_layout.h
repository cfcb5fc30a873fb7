#ifndef PLICATROPE_SOLVER_SAVED_LAYOUT_H
#define PLICATROPE_SOLVER_SAVED_LAYOUT_H

#include <vector>

#include "model/vec.h"
#include "solver/layout_solver.h"

class Polyhedron;

// A developed model's layout beyond its topology: the placement, the edge
// angles, every half-edge's corner and direction, and how the solver stood.
// The half-edges and faces are taken in list order, so the layout can only
// be put back on the topology it was taken from.
struct SavedLayout {
    bool allocated;
    SavedPlacement placement;
    std::vector<double> angles;
    std::vector<Vec2> corners, directions;
    bool translationsReady;
    bool halted;
    SavedPlacement finiteLayout;

    explicit SavedLayout(const Polyhedron& model);

    // Onto the solver's current storage, which still holds the angle system
    // of this topology (Develop again that is not kept). The width and
    // translation systems are built again from the restored angles and
    // corners, as the last Develop built them.
    void restore(Polyhedron& model) const;

    // Onto storage sized again for this topology, with no line of a new
    // allocation, after a rebuild refused for its size had dropped it: the
    // angle system is solved again, then the rest goes back as restore()
    // puts it, and the solver stands as it stood. When that memory can no
    // longer be had, the faces, corners and directions still go back (they
    // need none), the solution is dropped and the result is false.
    bool reinstate(Polyhedron& model) const;

private:
    // What the views draw of the layout: every half-edge's corner and
    // direction, every face's translation. Allocates nothing.
    void putBackGeometry(Polyhedron& model) const;
};

// The one line of a step that memory ran out in, once what it changed has
// been put back: `keptOutcome` while the solver has its storage, otherwise
// that the faces stay where they were without it.
void sayStepRefused(const char* step, const Polyhedron& model, const char* keptOutcome);

// Re-solves a developed model whose solver lost its storage from the layout
// its faces hold, as after a change of topology. Refused, the layout stays
// as it was, without storage, and one line says so: false then.
bool takeUpSolverFromLayout(Polyhedron& model);

#endif
