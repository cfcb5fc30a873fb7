#ifndef PLICATROPE_SOLVER_STEERING_H
#define PLICATROPE_SOLVER_STEERING_H

#include <list>

#include "model/vec.h"

class Polyhedron;
struct Face;

// The pattern view's Explode and Move tools, one mouse event each, as the
// core runs them. Memory that runs out refuses the event: the layout stays
// exactly as it was, and one console line says so, not again for every
// event of the drag until one goes through. Each returns whether the layout
// changed.

// The Explode brush at sheet point P (sign -1 thins), S the height of the
// view in sheet units: the tucks fattened, the faces laid out again and
// centred. Nothing changes while the solver is stopped or has no storage.
bool explodeAt(Polyhedron& working, Vec2 P, double sign, double S);

// A Move drag: every face of `moving` goes to its dragStart + d, the other
// faces follow the solved translations and the faces are laid out again; the
// next idle step centres them. Nothing changes while the solver has no storage.
bool dragFaces(Polyhedron& working, const std::list<Face*>& moving, Vec2 d);

#endif
