#pragma once
// The dialogue that picks a V10 file of the current directory and loads it
// into Object.

// Called once by the driver, after the banner, on the all-zero object. Lists
// the V10 files, asks for a name and reads that file as typed. Reports the
// outcome on the console only; on any failure the object stays empty and the
// program goes on.
void LoadObject();
