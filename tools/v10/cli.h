#pragma once
// What every v10 command shares: exit statuses and the error line
// "v10: FILE: what is wrong" on standard error.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "object/object.h"

namespace v10 {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;

using Args = std::span<char* const>;

// Prints "v10: SUBJECT: MESSAGE" and returns `status`.
int Fail(int status, std::string_view subject, std::string_view message);

// Prints "v10 COMMAND: MESSAGE" and a hint to --help; returns kExitUsage.
int UsageError(std::string_view command, std::string_view message);

bool IsHelp(std::string_view arg);

// Parses a whole decimal number in [min, max].
bool ParseCount(std::string_view text, long min, long max, long& value);

// Reads a V10 file with the engine's reader into `object`; on failure prints
// the reason and returns false.
bool LoadV10File(const std::string& path, ObjectTYPE& object);

}  // namespace v10
