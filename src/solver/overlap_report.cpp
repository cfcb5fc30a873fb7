/*
 * Prints console lines about pairs of placed faces that overlap, after an idle step and after a
 * save. The idle-step report uses the solver's stopCounted flag as a latch: a step that moved the
 * layout clears it, and a step that stopped short of convergence sets it and counts the pairs
 * once.
 */
#include "solver/overlap_report.h"

#include <cmath>

#include "creasepattern/face_overlaps.h"
#include "model/console_line.h"
#include "model/oripoly.h"

namespace {

// Empty only for exactly one, so 1 reads as "pair" and 2 as "pairs".
const char* plural(long n) { return n == 1 ? "" : "s"; }

}  // namespace

void reportOverlapsAtStop(Polyhedron& working, const SolverOptions& options, const IdleStepResult& step) {
    bool& counted = working.solver.stopCounted;
    if (step.moved) {
        counted = false;
        return;
    }
    // A stopped solver (a width not finite) has said so itself; with Avoid
    // Intersection off the steps were not asked to part the faces.
    const bool stoppedShort = step.stepped && !step.converged && std::isfinite(step.penalty);
    if (counted || !stoppedShort || !options.avoidIntersection) return;
    // Set before counting, so a stop that finds no overlaps is not counted again either.
    counted = true;
    const long pairs = countOverlappingFacePairs(working);
    if (pairs <= 0) return;
    consoleLine(
        "layout stopped with %ld pair%s of placed faces overlapping: its faces leave the tucks too little "
        "freedom to remove them; split tucks (Split ETM, or Model > Split extrawide tucks) or use a model of "
        "triangles\n",
        pairs, plural(pairs));
}

void reportOverlapsSaved(const Polyhedron& working, const char* path) {
    const long pairs = countOverlappingFacePairs(working);
    if (pairs <= 0) return;
    consoleLine(
        "saved %s with %ld pair%s of placed faces overlapping: the drawing does not fold as it stands\n",
        path, pairs, plural(pairs));
}
