#pragma once
// Turning a triangle mesh on whole-number points into the polygons the
// program draws well: every polygon convex, counter-clockwise as seen from
// outside, at most 20 corners, its first three corners turning the same way
// as the whole polygon (the program culls by those three alone).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mesh/vec3.h"

namespace v10 {

using Triangle = std::array<std::uint32_t, 3>;
using Polygon = std::vector<std::uint32_t>;

// Makes neighbouring triangles agree (a shared edge runs in opposite
// directions) and then turns each connected piece so that it faces away
// from the origin: by the sign of its signed volume about the origin, which
// for a closed piece is exact and for an open one weighs each triangle's
// normal against the direction from the origin. Returns how many triangles
// were reversed.
std::size_t OrientOutward(std::span<const Vec3> points, std::vector<Triangle>& triangles);

// Joins neighbouring triangles that lie in one plane (within `tolerance`
// units) into convex polygons, largest triangles first. A flat region whose
// outline is one convex loop becomes that loop, its inner corners left out;
// any other region is grown into convex polygons triangle by triangle.
// Triangles must be oriented consistently. Corners on a straight edge are
// kept, so that the polygons still meet their neighbours corner to corner.
std::vector<Polygon> MergeCoplanar(std::span<const Vec3> points,
                                   std::span<const Triangle> triangles, double tolerance);

// Cuts every convex polygon of more than max_corners corners into a fan of
// pieces around its first corner. Returns how many polygons were cut.
std::size_t SplitLongPolygons(std::vector<Polygon>& polygons, std::size_t max_corners);

// Cuts a polygon of any number of corners (not crossing itself) into
// triangles that run the polygon's way round, n - 2 of them: a convex one
// into a fan about its first corner, any other by cutting ears in the
// plane of its Newell normal. The ear tests look only at the reflex
// corners near each ear, so that a polygon of 100,000 corners takes no
// longer than as many triangles would. Corners on one point or a polygon
// that crosses itself still give n - 2 triangles, some of them slivers.
std::vector<Triangle> TriangulatePolygon(std::span<const Vec3> points,
                                         std::span<const std::uint32_t> corners);

// Rotates the corner order so that the first three corners make the
// sharpest turn in the polygon's own winding. False when no three
// consecutive corners turn that way: the polygon has no area.
bool LeadWithTurningCorner(std::span<const Vec3> points, Polygon& polygon);

}  // namespace v10
