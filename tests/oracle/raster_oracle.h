#pragma once
// What the tests and benchmarks check and time the fast rasteriser against:
// the literal rasteriser (raster/gtriangle_reference.h), and a seeded
// worst-case object of their own.
#include <cstdint>
#include <string>

#include "object/object.h"
#include "raster/gtriangle_reference.h"

namespace raster_oracle {

using reference::DrawPolygons;
using reference::GTriangle;
using reference::PixelWrites;
using reference::ResetPixelWrites;

// The most the object records hold, drawn to overlap as much as they can:
// 300 vertices on 15 circles through a ball of radius about 500 around the
// object's centre, and 300 polygons of 20 corners, each circle drawn by 20
// of them, half of those each way round so that about half face the viewer
// in every frame. The circles' planes, radii and the corner each fan starts
// from come from `seed`; the same seed gives the same object everywhere.
// Seen from the start position it is a disc of about 130 pixels radius that
// the page's centre lies in, with some 4 million pixel writes a frame.
void BuildSeededWorstCase(ObjectTYPE& object, std::uint64_t seed = 20261222);

// Sets the display mode and fills both pages with the same pattern, so that
// a pixel that one rasteriser writes and the other does not shows when the
// engine draws into page 0 and the literal rasteriser into page 1.
void FillBothPagesAlike();

// Empty when the two pages are equal; else where they differ first, as
// "differs first at x X, y Y: F instead of L".
std::string PageDifference(const std::uint8_t* fast, const std::uint8_t* literal);

}  // namespace raster_oracle
