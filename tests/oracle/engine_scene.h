#pragma once
// Helpers that tests and benchmarks share to run the engine headless: a
// clean start of every global the frame stages use, an object from a file
// or built in code, and a hash of a page.
#include <cstdint>
#include <string>

#include "object/object.h"

namespace engine_scene {

// Zeroes the object, the light, the erase boxes, the polygon list and the
// shading globals, as at program start. The rasteriser's edge tables are
// its own business and are left alone: GTriangle rebuilds what it reads.
void ResetEngine();

// Reads a V10 file into Object; false (with the reader's message in
// `error`) when it cannot be read or is refused.
bool LoadObjectFile(const std::string& path, std::string* error = nullptr);

// Starts the headless scene, every global as at program start, with the
// object named: "worst" (BuildWorstCaseObject), "seeded_worst"
// (raster_oracle::BuildSeededWorstCase) or a sample object of objects/ by
// its file name without .v10. False, with the reader's message in `error`,
// when that file cannot be read.
bool StartScene(const std::string& name, std::string* error = nullptr);

// 300 vertices on 15 great circles of radius 520 and 300 polygons of 20
// corners, each circle drawn by 20 polygons, half of them each way round, so
// that half of them face the viewer in every frame: about 5 million pixel
// writes a frame, most of the page painted many times over.
void BuildWorstCaseObject(ObjectTYPE& object);

// Boxes 2 and 3 of the erase-box history, which drawing a frame moves on:
// saved before one way of drawing a frame and put back before another, so
// that both start from the same history.
struct EraseBoxHistory {
  std::int16_t v[8];
};
EraseBoxHistory SaveEraseBoxHistory();
void RestoreEraseBoxHistory(const EraseBoxHistory& history);

// 64-bit FNV-1a over the 76,800 bytes of a page.
std::uint64_t HashPage(const std::uint8_t* page);

}  // namespace engine_scene
