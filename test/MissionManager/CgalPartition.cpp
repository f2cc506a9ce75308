/*
 * Reverses a clockwise ring into a list of exact points, has CGAL split it into the fewest convex
 * pieces, and returns only their number.
 */
#include "CgalPartition.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Partition_traits_2.h>
#include <CGAL/partition_2.h>

#include <iterator>
#include <list>

int cgalOptimalConvexPieceCount(const QPolygonF& clockwisePolygon)
{
    using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
    using Traits = CGAL::Partition_traits_2<Kernel>;
    using Point = Traits::Point_2;
    using Polygon = Traits::Polygon_2;

    std::list<Point> points;
    // CGAL wants the vertices counter-clockwise.
    for (int i = clockwisePolygon.count() - 1; i >= 0; --i) {
        // Doubles convert to the exact kernel without rounding.
        points.push_back(Point(clockwisePolygon[i].x(), clockwisePolygon[i].y()));
    }
    std::list<Polygon> pieces;
    // Running time grows with the fourth power of the vertex count, so keep polygons small.
    CGAL::optimal_convex_partition_2(points.begin(), points.end(), std::back_inserter(pieces), Traits());
    return static_cast<int>(pieces.size());
}
