#pragma once
// The v10 tool, top to bottom; each layer uses only the ones below it.
//
//   main.cpp            the command name, help, version; one Run* below
//   commands/           one file a command (check, export, import, info,
//                       make, render), and the writing of an object file
//   mesh/               the mesh work: mesh_reader (assimp in a child
//                       process), obj_reader and scene_io (what it sends),
//                       mesh_fit and its six steps in fit_join (1, 2),
//                       fit_simplify (3, with outside_views: what views from
//                       outside see), fit_size (4), fit_polygons (5, with
//                       polygonize), fit_measure (6, with shape_error);
//                       object_report (what check and info find),
//                       page_holes, shapes (the sample objects), v10_mesh
//   writers/            PNG, GIF and the recordings (video_writer),
//                       numbered names, the changed rectangle, palette_rgb
//   plumbing/           the command line (cli), files written whole or not
//                       at all (file_io), the byte sink, the progress bar,
//                       the worker pool
//
// One function per v10 command; each parses its own arguments (without the
// command name) and returns the exit status.
#include <string>
#include <vector>

#include "mesh/v10_mesh.h"
#include "plumbing/cli.h"

namespace v10 {

int RunRender(Args args);
int RunMake(Args args);
int RunImport(Args args);
int RunCheck(Args args);
int RunInfo(Args args);
int RunExport(Args args);

// Writes the object to `out` (never over one of `inputs`); the status, after
// a message when it failed.
int WriteObjectFile(const V10Mesh& mesh, const std::string& out,
                    const std::vector<std::string>& inputs);

}  // namespace v10
