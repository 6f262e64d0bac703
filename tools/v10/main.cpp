// v10: makes, imports, checks, exports and renders object files.
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "file_io.h"

namespace {

// Picks a command by the first argument and passes the remaining ones to its function, whose
// return value becomes the exit status. One table drives the lookup, the usage text and the
// suggestion for a mistyped name, so an added entry reaches all three. After the command returns,
// main checks standard output for errors, which can still turn a success into a failure.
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

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "Usage: v10 COMMAND [ARGS...]\n       v10 --help | --version\n\nCommands:\n");
  // The names and summaries are string_views, so each is printed with its length as an int
  // precision instead of relying on a terminating null.
  for (const Command& c : kCommands)
    std::fprintf(out, "  %-8.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.summary.size()), c.summary.data());
  std::fprintf(out,
               "\nOptions take their value as --opt VALUE or --opt=VALUE. Errors go to\n"
               "standard error; the status is 0 on success, 1 for a file that cannot be\n"
               "read or written, 2 for bad usage.\n"
               "'v10 COMMAND --help' tells more about each.\n");
}

int Dispatch(int argc, char** argv) {
  // A missing command is a usage error, so the text goes to standard error; --help prints the same
  // text to standard output and succeeds.
  if (argc < 2) {
    PrintUsage(stderr);
    return v10::kExitUsage;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintUsage(stdout);
    return v10::kExitOk;
  }
  if (name == "--version") {
    std::printf("v10 (lumitrax) " LUMITRAX_VERSION "\n");
    return v10::kExitOk;
  }
  // argc is at least 2 here, so argc - 2 cannot wrap round: `v10 info a.v10` has argc 3 and passes
  // on one argument, `v10 info` passes on none.
  for (const Command& c : kCommands)
    if (c.name == name) return c.run(v10::Args(argv + 2, static_cast<std::size_t>(argc - 2)));
  std::vector<std::string_view> names;
  for (const Command& c : kCommands) names.push_back(c.name);
  const std::string near = v10::NearestName(name, names);
  std::fprintf(stderr, "v10: unknown command '%.*s'", static_cast<int>(name.size()), name.data());
  if (!near.empty()) std::fprintf(stderr, "; did you mean '%s'?", near.c_str());
  std::fprintf(stderr, "\n\n");
  PrintUsage(stderr);
  return v10::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = Dispatch(argc, argv);
  // Text that never reached standard output is a failure, whatever the
  // command made of it.
  if (const int error = v10::StandardOutputError(); error != 0) {
    std::fprintf(stderr, "v10: standard output: %s\n", v10::ErrnoText(error).c_str());
    // A failure the command reported itself keeps its status; only a success is replaced.
    return status == v10::kExitOk ? v10::kExitBadInput : status;
  }
  return status;
}
