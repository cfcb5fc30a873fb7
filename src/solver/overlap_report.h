#ifndef PLICATROPE_SOLVER_OVERLAP_REPORT_H
#define PLICATROPE_SOLVER_OVERLAP_REPORT_H

#include "solver/pipeline.h"

// The console lines about placed faces that overlap, which the idle step and
// Save print so that a headless run shows them as the window does.

// After an idle step with Avoid Intersection on: a step that left a layout
// short of convergence where it was, while placed faces overlap, gets one
// line with the number of pairs and what the user can do. Once per stop:
// not again until the layout moves, or is sized afresh, and stops again.
void reportOverlapsAtStop(Polyhedron& working, const SolverOptions& options, const IdleStepResult& step);

// After a save that wrote its file: a line with the number of pairs of
// placed faces that overlap, when there are any.
void reportOverlapsSaved(const Polyhedron& working, const char* path);

#endif
