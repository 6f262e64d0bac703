#pragma once
// The program's set-up and one frame, shared by the demo and the headless
// renderer so that both run exactly the same engine.

// After the object is loaded and the start key read: the angle tables, the
// light's direction, the vertex normals.
void PrepareScene();

// The display: text set-up, 320 x 240 mode, two pages, clip rectangle and
// the built-in palette. Opens whatever screen is attached to the kit.
void SetUpDisplay();

// At the centre of the view, 1024 units deep, all angles 0.
void PlaceObject();

// The program's set-up for drawing frames that nobody sees, after the object
// is loaded: PrepareScene, no screen attached, SetUpDisplay, PlaceObject.
// Frames then follow with DrawNextFrame and x_page_flip. Used by the
// renderer, the tests, the benchmarks and the fuzzer.
void StartHeadlessScene();

// The object's spin, once a frame: 4, -4 and 3 degrees about x, y and z.
void StepSpin();

// The stages of a frame up to the painter's order: vertices, normals, light,
// shades, culling and sort. Drawing comes next.
void PrepareFrame();

// StepSpin, PrepareFrame, then DrawPolygons into the hidden page; the caller
// flips. Called once per pass of the frame loop.
void DrawNextFrame();
