/*
 * Shared plumbing for the commands: it reports errors, takes arguments apart, parses numbers and
 * loads an object file. ParseArgs sorts arguments into options and operands, and a bad one goes
 * through UsageError, with a suggestion from NearestName where one is close. Number parsers and
 * LoadV10File answer with a bool, while Fail and UsageError hand back an exit status. Output
 * failures are remembered in one variable for the whole process, so a command can ask for them at
 * its end.
 */
#include "plumbing/cli.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

#include "notice.h"
#include "object/v10_reader.h"
#include "plumbing/file_io.h"

namespace v10 {

namespace {
// Set once and not cleared again; zero means no failure so far.
int stdout_error = 0;
}  // namespace

void FlushStandardOutput() {
  // Cleared first so that a stale errno from an earlier call isn't taken for the cause. If
  // ferror() reports an old failure while this flush succeeds, errno can still be 0, and EIO
  // stands in.
  errno = 0;
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && stdout_error == 0)
    stdout_error = errno != 0 ? errno : EIO;
}

int StandardOutputError() {
  FlushStandardOutput();
  return stdout_error;
}

int Fail(int status, std::string_view subject, std::string_view message) {
  FlushStandardOutput();  // what was printed before comes first
  // A string_view need not end in a zero byte, so each one is printed with its length as an int
  // precision.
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

bool EndsWith(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  // Folds ASCII letters only, so the result doesn't depend on the locale.
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::equal(ending.begin(), ending.end(), name.end() - ending.size(),
                    [&](char a, char b) { return lower(a) == lower(b); });
}

namespace {

// d[i][j] is the distance between the first i characters of a and the first j of b. "--fraems"
// against "--frames" gives 1, as the swapped "em" counts once; without the swap case it would be
// 2.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Damerau-Levenshtein, restricted: a swap of two neighbours counts once.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

// On a tie the earlier candidate stays, because only a smaller distance replaces it. With no
// candidates the result is empty. Leading dashes count towards the length of `typed`, so "--fps"
// already allows two slips.
std::string NearestName(std::string_view typed, std::span<const std::string_view> candidates) {
  std::string_view best;
  std::size_t best_distance = 0;
  for (std::string_view c : candidates) {
    const std::size_t distance = EditDistance(typed, c);
    if (best.empty() || distance < best_distance) {
      best = c;
      best_distance = distance;
    }
  }
  // Two slips in a word of five or more, one in a shorter one.
  const std::size_t allowed = typed.size() >= 5 ? 2 : 1;
  return best_distance <= allowed ? std::string(best) : std::string();
}

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

bool ParseCount(std::string_view text, long min, long max, long& value) {
  long parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must be consumed, so "12x" fails, as do empty text and a number too large for
  // long. `value` is left untouched on failure.
  if (error != std::errc{} || end != text.data() + text.size()) return false;
  if (parsed < min || parsed > max) return false;
  value = parsed;
  return true;
}

bool ParseReal(std::string_view text, double min, double max, double& value) {
  double parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // Written as a negated range test so that NaN, which from_chars accepts as "nan", is refused:
  // each comparison with it is false.
  if (error != std::errc{} || end != text.data() + text.size() || !(parsed >= min && parsed <= max))
    return false;
  value = parsed;
  return true;
}

bool ParseArgs(std::string_view command, Args args, std::initializer_list<KnownOption> options,
               ParsedArgs& parsed, int& status) {
  auto fail = [&](const std::string& message) {
    status = UsageError(command, message);
    return false;
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" counts as an operand.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      continue;
    }
    // Only long options split at '='; "-o=x" is looked up whole. With npos, substr below keeps the
    // entire argument.
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    if (name == "--help") return fail("--help takes no value");
    const KnownOption* known = nullptr;
    for (const KnownOption& o : options)
      if (o.name == name) known = &o;
    if (known == nullptr) {
      std::vector<std::string_view> names;
      for (const KnownOption& o : options) names.push_back(o.name);
      const std::string near = NearestName(name, names);
      return fail("unknown option '" + std::string(name) + "'" +
                  (near.empty() ? "" : "; did you mean '" + near + "'?"));
    }
    if (!known->takes_value) {
      if (equals != std::string_view::npos) return fail(std::string(name) + " takes no value");
      parsed.values[std::string(name)] = "";
      continue;
    }
    if (equals != std::string_view::npos) {
      parsed.values[std::string(name)] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value whatever it looks like, so "-5" or "--" can be
      // one; advancing i keeps it from being parsed again.
      parsed.values[std::string(name)] = args[++i];
    } else {
      return fail(std::string(name) + " needs a value");
    }
  }
  return true;
}

void PrintHelp(const char* text) {
  std::fputs(text, stdout);
  // The macro must expand to a string literal, since it is joined to its neighbours at compile
  // time.
  std::fputs("\n" LUMITRAX_BUG_REPORT "\n", stdout);
}

// Either failure has already been printed with the path when this returns false, so the caller
// only has to choose its exit status.
bool LoadV10File(const std::string& path, ObjectTYPE& object) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ReadInputFile(path, kMaxV10Bytes, bytes, error)) {
    Fail(kExitBadInput, path, error);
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
