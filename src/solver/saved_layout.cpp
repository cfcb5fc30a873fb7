/*
 * Keeps a developed model's layout and the solver's standing, so that both can be put back once an
 * edit of topology has been taken back. The constructor copies the placement, the edge angles, the
 * solver's flags and each half-edge's corner and direction in list order. putBackGeometry writes
 * the geometry back only onto matching counts. restore rebuilds the width and translation systems
 * on storage that still exists, while reinstate allocates that storage again, solves the angles
 * and then calls restore. When reinstate fails, the geometry still goes back.
 */
#include "solver/saved_layout.h"

#include <new>

#include "model/oripoly.h"

SavedLayout::SavedLayout(const Polyhedron& model)
    : allocated(model.solver.allocated),
      placement(model.solver.placement()),
      angles(model.solver.edgeAngles),
      translationsReady(model.solver.translationsReady),
      halted(model.solver.halted),
      finiteLayout(model.solver.finiteLayout) {
    corners.reserve(model.halfEdges.size());
    directions.reserve(model.halfEdges.size());
    // Index i of corners and directions belongs to the i-th half-edge of the list; putBackGeometry
    // relies on that order.
    for (const HalfEdge& h : model.halfEdges) {
        corners.push_back(h.corner);
        directions.push_back(h.direction);
    }
}

void SavedLayout::putBackGeometry(Polyhedron& model) const {
    // A layout from another topology is skipped whole rather than written in part.
    if (corners.size() != model.halfEdges.size() || placement.translations.size() != model.faces.size())
        return;
    size_t i = 0;
    for (HalfEdge& h : model.halfEdges) {
        h.corner = corners[i];
        h.direction = directions[i++];
    }
    i = 0;
    for (Face& f : model.faces) f.translation = placement.translations[i++];
}

void SavedLayout::restore(Polyhedron& model) const {
    LayoutSolver& solver = model.solver;
    solver.edgeAngles = angles;
    putBackGeometry(model);
    solver.solveWidths();
    // Placed after solveWidths, so the saved placement is what the solver keeps.
    solver.restorePlacement(placement);
    solver.buildTranslationSystem();
    solver.translationsReady = translationsReady;
}

bool SavedLayout::reinstate(Polyhedron& model) const {
    LayoutSolver& solver = model.solver;
    putBackGeometry(model);
    // A solver that held nothing has nothing more to take back.
    if (!allocated) return true;
    // Reached only when the geometry was skipped for its size: the solver is then left untouched.
    if (corners.size() != model.halfEdges.size()) return false;
    // Cleared again below on every path, since bad_alloc is caught inside.
    solver.reinstating = true;
    bool sized = false;
    try {
        sized = solver.allocate();
        if (sized) {
            solver.solveAngles();
            restore(model);
            // A factor that memory could not be had for leaves no solution.
            sized = !solver.factorRefused;
        }
    } catch (const std::bad_alloc&) {
        sized = false;
    }
    solver.reinstating = false;
    // Any refusal ends here: the solution goes, the elements are numbered again, and the geometry
    // goes back once more.
    if (!sized) {
        solver.dropSolution();
        // Numbered for the topology it has, whatever the allocation reached.
        model.numberElements();
        putBackGeometry(model);
        return false;
    }
    // Only a reinstated solver takes back its halted and finiteLayout state.
    solver.halted = halted;
    solver.finiteLayout = finiteLayout;
    return true;
}

void sayStepRefused(const char* step, const Polyhedron& model, const char* keptOutcome) {
    // While the solver still has its storage, the caller's outcome is told; otherwise the line
    // says the storage is gone.
    LayoutSolver::sayOutOfMemory(
        step, model.numVertices, model.numEdges, model.numFaces,
        model.solver.allocated ? keptOutcome
                               : "the faces stay where they were, without the solver's storage until Develop "
                                 "again can have it");
}
