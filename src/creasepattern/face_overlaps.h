#ifndef PLICATROPE_CREASEPATTERN_FACE_OVERLAPS_H
#define PLICATROPE_CREASEPATTERN_FACE_OVERLAPS_H

class Polyhedron;

// The pairs of placed faces (each face of three or more corners at its
// translation on the sheet; two-sided faces cover no paper) whose interiors
// overlap deeper than the crease pattern's tolerance: a drawing with any such
// pair does not fold as it stands. Each face is compared with its neighbours
// on a grid of cells only. Returns -1 when the memory for the count could
// not be had.
long countOverlappingFacePairs(const Polyhedron& model);

#endif
