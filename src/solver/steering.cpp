/*
 * Runs each tool event under one guard. The placement and the two readiness flags are copied
 * before the event; a bad_alloc inside it puts them back and refuses the event. toolRefused keeps
 * a drag's run of refusals to one console line and is cleared by the first event that goes
 * through.
 */
#include "solver/steering.h"

#include <new>

#include "model/oripoly.h"
#include "solver/saved_layout.h"

namespace {

// The one line of a run of refused events.
bool refuse(Polyhedron& working, const char* step) {
    LayoutSolver& solver = working.solver;
    // Only the first refusal of a run prints; each returns false.
    if (!solver.toolRefused) sayStepRefused(step, working, "the layout stays as it was");
    solver.toolRefused = true;
    return false;
}

// Runs one tool event, putting back what it changed when memory runs out.
template <class Event>
bool refusedWhenShort(Polyhedron& working, const char* step, Event event) {
    LayoutSolver& solver = working.solver;
    // Without storage, nothing is tried and no line is printed.
    if (!solver.allocated) return false;
    SavedPlacement before;
    try {
        // Copying the placement can itself run out; nothing has changed yet then.
        before = solver.placement();
    } catch (const std::bad_alloc&) {
        return refuse(working, step);
    }
    const bool widthsReady = solver.widthsReady, translationsReady = solver.translationsReady;
    bool changed = false;
    try {
        changed = event(solver);
    } catch (const std::bad_alloc&) {
        // Into vectors of the sizes they had: put back without memory.
        solver.restorePlacement(before);
        // The event may have changed these flags before it failed.
        solver.widthsReady = widthsReady;
        solver.translationsReady = translationsReady;
        return refuse(working, step);
    }
    // This ends the run of refusals, so a later refusal prints again.
    solver.toolRefused = false;
    return changed;
}

}  // namespace

bool explodeAt(Polyhedron& working, Vec2 P, double sign, double S) {
    return refusedWhenShort(working, "explode the tucks", [&](LayoutSolver& solver) {
        // When fattenAt refuses, the faces are neither laid out nor centred.
        if (!solver.fattenAt(P, sign, S)) return false;
        solver.layoutFaces();
        solver.centreLayout();
        return true;
    });
}

bool dragFaces(Polyhedron& working, const std::list<Face*>& moving, Vec2 d) {
    return refusedWhenShort(working, "move the faces", [&](LayoutSolver& solver) {
        // The moved faces are placed first, and solveTranslations then fits the other faces to
        // them.
        for (Face* f : moving) f->translation = f->dragStart + d;
        solver.solveTranslations();
        solver.applyTranslations();
        solver.layoutFaces();
        return true;
    });
}
