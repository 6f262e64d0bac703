#pragma once
#include "raster/gtriangle.h"

// Reads NumOfSortedPolygons, PolygonOrderList, each listed polygon's corners
// with their Vsx/Vsy/shadedcolor, HiddenPageOffs and erase box 3; writes the
// hidden page and moves the erase boxes on (3 <- 2 <- 1).
// Called every frame after SortPolygons and before x_page_flip.
void DrawPolygons();

// The two orders DrawPolygons can draw a frame in, with the same page.
// DrawPolygons takes the one ChoosePaintOrder gives for the frame; the tests
// and the benchmark also draw in each one on purpose.
enum class PaintOrder { kBackToFront, kFrontToBack };
PaintOrder ChoosePaintOrder();
void DrawPolygonsIn(PaintOrder order);

// Every vertex's WholeCorner from its Vsx, Vsy and shadedcolor, into
// out[0 .. Object.NumOfVertices - 1]: what DrawPolygons makes once a frame,
// eight at a time in AVX2 lanes where the processor has them.
void MakeWholeCorners(WholeCorner* out);

// The same one vertex after another: what the lanes must equal, and what
// runs without them.
void MakeWholeCornersOneByOne(WholeCorner* out);
