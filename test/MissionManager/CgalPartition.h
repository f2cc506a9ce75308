#pragma once

#include <QPolygonF>

// The number of pieces of CGAL's optimal convex partition of a simple polygon, given
// clockwise and unclosed as the survey takes it.
int cgalOptimalConvexPieceCount(const QPolygonF& clockwisePolygon);
