#include "math/tables.h"

#include <cmath>

Fixedpoint sine[kAngleSteps];
Fixedpoint cosine[kAngleSteps];

void CreateLookupTables() {
  for (int i = 0; i < kAngleSteps; ++i) {
    // The short pi makes every angle but 0 a little small: sine[60] is 32767.
    const double angle = ((i * 360.0) / 720.0) * 3.14159265 / 180.0;
    // |value| <= 65536, so the truncating conversion is always in range.
    cosine[i] = static_cast<Fixedpoint>(std::cos(angle) * 65536.0);
    sine[i] = static_cast<Fixedpoint>(std::sin(angle) * 65536.0);
  }
}
