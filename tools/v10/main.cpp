// v10: makes, imports, checks, exports and renders object files.
#include <cstdio>
#include <string_view>

#include "commands.h"

namespace {

struct Command {
  std::string_view name;
  int (*run)(v10::Args);
  std::string_view summary;
};

constexpr Command kCommands[] = {
    {"render", v10::RunRender, "render frames of an object to PNG, GIF or raw pages"},
    {"make", v10::RunMake, "write a sample object (cube, sphere, torus, knot ...)"},
    {"import", v10::RunImport, "make an object from a mesh of any common format"},
    {"check", v10::RunCheck, "tell whether objects load and show well"},
    {"info", v10::RunInfo, "counts, size and use of the format's limits"},
    {"export", v10::RunExport, "write an object as OBJ, PLY or STL"},
};

void PrintHelp(std::FILE* out) {
  std::fprintf(out, "Usage: v10 COMMAND [ARGS...]\n\nCommands:\n");
  for (const Command& c : kCommands)
    std::fprintf(out, "  %-8.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.summary.size()), c.summary.data());
  std::fprintf(out, "\n'v10 COMMAND --help' tells more about each.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintHelp(stderr);
    return v10::kExitUsage;
  }
  const std::string_view name = argv[1];
  if (v10::IsHelp(name)) {
    PrintHelp(stdout);
    return v10::kExitOk;
  }
  for (const Command& c : kCommands)
    if (c.name == name) return c.run(v10::Args(argv + 2, argc - 2));
  std::fprintf(stderr, "v10: unknown command '%.*s'\n", static_cast<int>(name.size()), name.data());
  PrintHelp(stderr);
  return v10::kExitUsage;
}
