// v10 make: writes one of the sample objects.
#include <string>

#include "commands/commands.h"
#include "mesh/shapes.h"
#include "plumbing/file_io.h"

namespace v10 {

namespace {

// Writes one of the built-in sample shapes as a .v10 file. RunMake settles the whole command line
// first, then has MakeShape build the mesh and returns the status of WriteObjectFile as its own.
// The help text is put together at run time from ShapeNames, the same list that an unknown name is
// compared with, so a shape added there shows up in both.
void PrintMakeHelp() {
  std::string text =
      "Usage: v10 make SHAPE -o FILE.v10\n\nWrites a sample object. SHAPE is one of:";
  for (std::string_view name : ShapeNames()) {
    text += ' ';
    text.append(name);
  }
  text += '\n';
  PrintHelp(text.c_str());
}

}  // namespace

int RunMake(Args args) {
  ParsedArgs a;
  int status = kExitOk;
  if (!ParseArgs("make", args, {{"-o", true}}, a, status)) return status;
  if (a.help) {
    PrintMakeHelp();
    return kExitOk;
  }
  if (a.operands.empty()) return UsageError("make", "no shape given");
  if (a.operands.size() > 1) return UsageError("make", "only one shape can be made at a time");
  if (!a.Has("-o")) return UsageError("make", "no output given (-o FILE.v10)");
  const std::string& shape = a.operands[0];
  const std::string& out = a.Value("-o");
  if (!EndsWith(out, ".v10")) return UsageError("make", "FILE must end in .v10");
  const std::optional<V10Mesh> mesh = MakeShape(shape);
  if (!mesh) {
    std::vector<std::string_view> names(ShapeNames().begin(), ShapeNames().end());
    const std::string near = NearestName(shape, names);
    return UsageError("make", "unknown shape '" + shape + "'" +
                                  (near.empty() ? "" : "; did you mean '" + near + "'?"));
  }
  // No file was read to make the shape, so the list of inputs is empty.
  return WriteObjectFile(*mesh, out, {});
}

}  // namespace v10
