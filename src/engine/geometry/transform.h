#pragma once
// Reads Object.Ax/Ay/Az, Ox/Oy/Oz and every vertex's Vox/Voy/Voz.
// Writes every vertex's Vwx/Vwy/Vwz, Vsx/Vsy/Vsz and the current erase box
// (eboxleft1, eboxtop1, eboxright1, eboxbottom1), clamped to the page.
// Called first in every frame, right after the driver steps the angles.
void RotateObject();
