// v10: makes, imports, checks, exports and renders object files.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "notice.h"
#include "plumbing/file_io.h"

namespace {

// Picks the command named by the first argument and runs it. One table drives the lookup, the
// usage text and the suggestion for a mistyped name, so a new row reaches all three. Dispatch
// turns the command line into a status, and main then lets a failed standard output override a
// successful one. Usage goes to standard output when asked for and to standard error after a
// mistake.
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
  std::fprintf(out,
               "Usage: v10 COMMAND [ARGS...]\n"
               "       v10 help COMMAND\n"
               "       v10 -h | --help | --version\n\nCommands:\n");
  // The names are not assumed to end in a null, so each length goes in as the precision; the 8
  // pads names such as "make" so that the summaries line up.
  for (const Command& c : kCommands)
    std::fprintf(out, "  %-8.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.summary.size()), c.summary.data());
  std::fprintf(out,
               "\nOptions take their value as --opt VALUE or --opt=VALUE. Errors go to\n"
               "standard error; the status is 0 on success, 1 for a file that cannot be\n"
               "read or written, 2 for bad usage.\n"
               "'v10 help COMMAND' or 'v10 COMMAND --help' tells more about each.\n");
}

// The result points into the constant table, so it stays valid for the whole run; null means that
// no name matches exactly.
const Command* Find(std::string_view name) {
  for (const Command& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

int UnknownCommand(std::string_view name) {
  std::vector<std::string_view> names;
  for (const Command& c : kCommands) names.push_back(c.name);
  const std::string near = v10::NearestName(name, names);
  std::fprintf(stderr, "v10: unknown command '%.*s'", static_cast<int>(name.size()), name.data());
  // An empty result means there is nothing to suggest, and the message then ends after the name.
  if (!near.empty()) std::fprintf(stderr, "; did you mean '%s'?", near.c_str());
  std::fprintf(stderr, "\n\n");
  PrintUsage(stderr);
  return v10::kExitUsage;
}

int WrongUsage(const char* message) {
  std::fprintf(stderr, "v10: %s\n\n", message);
  PrintUsage(stderr);
  return v10::kExitUsage;
}

int Dispatch(int argc, char** argv) {
  if (argc < 2) return WrongUsage("no command given");
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintUsage(stdout);
    std::printf("\n%s\n", LUMITRAX_BUG_REPORT);
    return v10::kExitOk;
  }
  if (name == "--version") {
    std::printf("v10 (lumitrax) " LUMITRAX_VERSION "\n" LUMITRAX_NOTICE);
    return v10::kExitOk;
  }
  if (name == "help") {
    if (argc == 2) {
      PrintUsage(stdout);
      std::printf("\n%s\n", LUMITRAX_BUG_REPORT);
      return v10::kExitOk;
    }
    // "v10 help make" has an argc of 3, so anything above that names a second command.
    if (argc > 3) return WrongUsage("help tells about one command at a time");
    const Command* command = Find(argv[2]);
    if (command == nullptr) return UnknownCommand(argv[2]);
    // Arguments are plain char pointers, which a string literal cannot become, hence the writable
    // array. The command then sees the same as after "v10 make --help".
    static char help_option[] = "--help";
    char* const help_args[] = {help_option};
    return command->run(v10::Args(help_args, 1));
  }
  if (const Command* command = Find(name))
    return command->run(v10::Args(argv + 2, static_cast<std::size_t>(argc - 2)));
  // Reached only when no command matched: a leading dash means a mistyped option, for which no
  // command name is suggested.
  if (name.starts_with('-')) {
    std::fprintf(stderr, "v10: unknown option '%.*s'\n\n", static_cast<int>(name.size()),
                 name.data());
    PrintUsage(stderr);
    return v10::kExitUsage;
  }
  return UnknownCommand(name);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away is a failed write, reported and given status 1
  // like any other, rather than a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  const int status = Dispatch(argc, argv);
  // Text that never reached standard output is a failure, whatever the
  // command made of it.
  if (const int error = v10::StandardOutputError(); error != 0) {
    std::fprintf(stderr, "v10: standard output: %s\n", v10::ErrnoText(error).c_str());
    // A command that already failed keeps its own status, so bad usage is still reported as such.
    return status == v10::kExitOk ? v10::kExitBadInput : status;
  }
  return status;
}
