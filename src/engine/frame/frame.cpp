#include "frame/frame.h"

#include "display/kit.h"
#include "display/palette.h"
#include "geometry/light.h"
#include "geometry/normals.h"
#include "geometry/transform.h"
#include "geometry/visibility.h"
#include "math/tables.h"
#include "object/object.h"
#include "raster/draw.h"

void PrepareScene() {
  CreateLookupTables();
  SetupLightSource();
  CalculateNormals();
}

void SetUpDisplay() {
  x_text_init();
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  x_set_cliprect(0, 0, 79, 239);  // horizontal bounds in four-pixel columns
  x_put_pal_raw(palette.data(), 256, 0);
}

void PlaceObject() {
  Object.Ox = 0;
  Object.Oy = 0;
  Object.Oz = FixedFromInt(-1024);
  Object.Ax = Object.Ay = Object.Az = 0;
}

void StartHeadlessScene() {
  PrepareScene();
  x_attach_screen(nullptr);
  SetUpDisplay();
  PlaceObject();
}

void StepSpin() {
  // Ay wraps to 719, not to Ay + 720.
  Object.Ax = static_cast<std::int16_t>(Object.Ax + 8);
  if (Object.Ax >= 720) Object.Ax = 0;
  Object.Ay = static_cast<std::int16_t>(Object.Ay - 8);
  if (Object.Ay < 0) Object.Ay = 719;
  Object.Az = static_cast<std::int16_t>(Object.Az + 6);
  if (Object.Az >= 720) Object.Az = 0;
}

void PrepareFrame() {
  RotateObject();
  // The light turns on its own, so it can come first and the normals be
  // shaded as they are turned.
  RotateLightSource();
  RotateNormalsAndShade();
  MakePolygonList();
  SortPolygons();
}

void DrawNextFrame() {
  StepSpin();
  PrepareFrame();
  DrawPolygons();
}
