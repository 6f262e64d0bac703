#pragma once
// What every v10 command shares: exit statuses, the error line
// "v10: FILE: what is wrong" on standard error, one option parser, and the
// case-blind test of a file name's ending.
#include <cstdio>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "object/object.h"

namespace v10 {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;

using Args = std::span<char* const>;

// Flushes standard output; the first failure's errno is kept for
// StandardOutputError(), since a stream that failed once forgets why.
void FlushStandardOutput();
// 0 while every flush worked, otherwise the first failure's errno (EIO
// when the library gave none).
int StandardOutputError();

// Prints "v10: SUBJECT: MESSAGE" and returns `status`.
int Fail(int status, std::string_view subject, std::string_view message);

// Prints "v10 COMMAND: MESSAGE" and a hint to --help; returns kExitUsage.
int UsageError(std::string_view command, std::string_view message);

// Case-blind: "x.PNG" ends in ".png".
bool EndsWith(std::string_view name, std::string_view ending);

// The candidate nearest to `typed` by edit distance, if it is near enough
// to be a slip of the keyboard; empty otherwise.
std::string NearestName(std::string_view typed, std::span<const std::string_view> candidates);

// "1 pass", "2 passes": the count and the noun in agreement.
std::string Counted(std::size_t count, std::string_view one, std::string_view many);

// Parses a whole decimal number in [min, max].
bool ParseCount(std::string_view text, long min, long max, long& value);

// Parses a decimal number in [min, max].
bool ParseReal(std::string_view text, double min, double max, double& value);

struct KnownOption {
  std::string_view name;  // "--frames", "-o"
  bool takes_value;
};

// A command's arguments, taken apart: options as "--opt value",
// "--opt=value" or "-o value"; "--" ends the options; --help or -h anywhere
// asks for the help text.
struct ParsedArgs {
  bool help = false;
  std::map<std::string, std::string, std::less<>> values;  // the last one given wins
  std::vector<std::string> operands;

  bool Has(std::string_view option) const { return values.find(option) != values.end(); }
  const std::string& Value(std::string_view option) const { return values.find(option)->second; }
};

// False, after a usage error on standard error, for an unknown option or a
// missing value; `status` then holds kExitUsage.
bool ParseArgs(std::string_view command, Args args, std::initializer_list<KnownOption> options,
               ParsedArgs& parsed, int& status);

// Prints a help text on standard output, and where to report bugs.
void PrintHelp(const char* text);

// Reads a V10 file with the engine's reader into `object`; on failure prints
// the reason and returns false.
bool LoadV10File(const std::string& path, ObjectTYPE& object);

}  // namespace v10
