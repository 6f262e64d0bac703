#pragma once
// Reads NumOfSortedPolygons, PolygonOrderList, each listed polygon's corners
// with their Vsx/Vsy/shadedcolor, HiddenPageOffs and erase box 3; writes the
// hidden page and moves the erase boxes on (3 <- 2 <- 1).
// Called every frame after SortPolygons and before x_page_flip.
void DrawPolygons();
