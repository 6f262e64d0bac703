#pragma once
// A vertex's normal is the unit direction from the object's centre to it;
// a vertex at the centre has no direction and gets the zero vector.

// Reads every vertex's Vox/Voy/Voz; writes Nox/Noy/Noz.
// Called once at start-up, after the tables and the light are set up.
void CalculateNormals();

// Reads Object.Ax/Ay/Az and every Nox/Noy/Noz; writes Nwx/Nwy/Nwz, turned as
// the vertices are and stored negated. The frame runs it as the first half
// of RotateNormalsAndShade.
void RotateNormals();

// RotateNormals and then CalculateColor in one pass, with the same results
// (DotProduct too): the turned normals are shaded while still in the lanes.
// Reads LightSource.wx/wy/wz: called after RotateLightSource.
void RotateNormalsAndShade();
