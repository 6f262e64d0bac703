/*
 * Prints the error lines, parses whole numbers and loads object files for the commands. Both
 * printers return an exit status, so a caller can report and return in one statement. LoadV10File
 * reports through Fail itself, which leaves its caller only the status to set.
 */
#include "cli.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "byte_sink.h"
#include "object/v10_reader.h"

namespace v10 {

int Fail(int status, std::string_view subject, std::string_view message) {
  // A string_view need not end in a zero, so its length is passed as the precision.
  std::fprintf(stderr, "v10: %.*s: %.*s\n", static_cast<int>(subject.size()), subject.data(),
               static_cast<int>(message.size()), message.data());
  return status;
}

int UsageError(std::string_view command, std::string_view message) {
  std::fprintf(stderr, "v10 %.*s: %.*s\nTry 'v10 %.*s --help'.\n", static_cast<int>(command.size()),
               command.data(), static_cast<int>(message.size()), message.data(),
               static_cast<int>(command.size()), command.data());
  return kExitUsage;
}

bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

bool ParseCount(std::string_view text, long min, long max, long& value) {
  long parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars stops at the first character that doesn't fit: "12x" parses as 12 but is refused
  // here. `value` changes only on success.
  if (error != std::errc{} || end != text.data() + text.size()) return false;
  if (parsed < min || parsed > max) return false;
  value = parsed;
  return true;
}

bool LoadV10File(const std::string& path, ObjectTYPE& object) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, kMaxV10Bytes, bytes)) {
    Fail(kExitBadInput, path, std::strerror(errno));
    return false;
  }
  const V10ReadResult result = ReadV10(bytes, object);
  if (!result.ok) {
    Fail(kExitBadInput, path, result.message);
    return false;
  }
  return true;
}

}  // namespace v10
