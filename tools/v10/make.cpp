// v10 make: writes one of the sample objects.
#include <cerrno>
#include <cstring>
#include <string>

#include "byte_sink.h"
#include "commands.h"
#include "shapes.h"

namespace v10 {

// Reads a shape name and an output file in either order, builds the mesh, encodes it in memory and
// writes it out.
int RunMake(Args args) {
  std::string shape, out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (IsHelp(arg)) {
      std::printf("Usage: v10 make SHAPE -o FILE.v10\n\nSHAPE is one of:");
      for (std::string_view name : ShapeNames())
        std::printf(" %.*s", static_cast<int>(name.size()), name.data());
      std::printf("\n");
      return kExitOk;
    }
    if (arg == "-o") {
      if (i + 1 >= args.size()) return UsageError("make", "-o needs a file name");
      // Stepping past the value here keeps the loop from reading it as a shape, and lets it begin
      // with a dash; a later -o replaces an earlier one.
      out = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("make", "unknown option '" + std::string(arg) + "'");
    } else if (shape.empty()) {
      shape = arg;
    } else {
      return UsageError("make", "only one shape can be made at a time");
    }
  }
  if (shape.empty()) return UsageError("make", "no shape given");
  if (out.empty()) return UsageError("make", "no output given (-o FILE.v10)");
  const std::optional<V10Mesh> mesh = MakeShape(shape);
  // An unknown shape ends here, before the output file is opened.
  if (!mesh) return UsageError("make", "unknown shape '" + shape + "'");
  const std::vector<std::uint8_t> bytes = EncodeV10(*mesh);
  OutputFile file(out);
  // The order matters: Commit is reached only once the file is open and the sink has accepted the
  // bytes.
  if (!file.is_open() || !file.sink()(bytes) || !file.Commit())
    return Fail(kExitBadInput, out, std::strerror(errno));
  return kExitOk;
}

}  // namespace v10
