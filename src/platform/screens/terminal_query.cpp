#include "platform/screens/terminal_query.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/console/terminal.h"
#include "platform/console/terminal_input.h"
#include "platform/screens/tmux_features.h"

namespace platform::screens {
namespace {

using Clock = std::chrono::steady_clock;

// Primary device attributes: CSI ? 6x ; attributes c.
constexpr std::string_view kAskAttributes = "\x1b[c";
// A 1 x 1 image that is only checked, never kept: kitty answers OK.
constexpr std::string_view kAskKitty = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kAskBackground = "\x1b]11;?\x1b\\";
// XTGETTCAP for "RGB": direct colour in the terminal's own description.
constexpr std::string_view kAskDirectColour = "\x1bP+q524742\x1b\\";
// A direct background colour set, read back (DECRQSS for SGR) and reset: a
// terminal that keeps direct colours reports the three components as set;
// one that keeps only a palette reports an index, or nothing.
constexpr std::string_view kAskDirectColourKept = "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
// The text area's size in pixels (CSI 4 ; h ; w t) and one cell's (6).
constexpr std::string_view kAskPixelSizes = "\x1b[14t\x1b[16t";
// XTSMGRAPHICS: the number of colour registers, and the largest picture.
constexpr std::string_view kAskSixelLimits = "\x1b[?1;1S\x1b[?2;1S";

constexpr int kUnreadable = -1;

// The numbers of "12;34;5", in order; an empty field is 0, a field that is
// no number within int (a sign, a sub-parameter, too many digits) kUnreadable.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers;
  for (;;) {
    const std::size_t end = text.find(';');
    const std::string_view field = text.substr(0, end);
    int value = 0;
    if (!field.empty()) {
      const auto [rest, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      if (error != std::errc{} || rest != field.data() + field.size() || value < 0)
        value = kUnreadable;
    }
    numbers.push_back(value);
    if (end == std::string_view::npos) return numbers;
    text.remove_prefix(end + 1);
  }
}

bool Within(int value, int most) {
  return value >= 1 && value <= most;
}

// A reply's kind ('[' for CSI, ']' OSC, 'P' DCS, '_' APC) and what follows
// its introducer, in the 7-bit or the 8-bit form.
bool Split(std::string_view reply, char& kind, std::string_view& body) {
  if (reply.size() >= 2 && reply[0] == '\x1b') {
    kind = reply[1];
    body = reply.substr(2);
    return true;
  }
  const auto first = static_cast<unsigned char>(reply.empty() ? 0 : reply[0]);
  if (first < 0x80 || first > 0x9f) return false;
  kind = static_cast<char>(first - 0x40);
  body = reply.substr(1);
  return true;
}

bool ReadControlSequence(std::string_view body, TerminalAnswers& answers) {
  if (body.empty()) return false;
  const char final = body.back();
  body.remove_suffix(1);
  const bool private_marker = !body.empty() && body[0] == '?';
  if (private_marker) body.remove_prefix(1);
  const std::vector<int> n = Numbers(body);
  if (private_marker && final == 'c') {
    answers.answered = true;
    for (std::size_t i = 1; i < n.size(); ++i)
      if (n[i] == 4) answers.sixels = true;
    return true;
  }
  if (private_marker && final == 'S' && n.size() >= 3 && n[1] == 0) {
    if (n[0] == 1 && Within(n[2], kMostPicturePixels)) answers.colour_registers = n[2];
    if (n[0] == 2 && n.size() >= 4 && Within(n[2], kMostPicturePixels) &&
        Within(n[3], kMostPicturePixels)) {
      answers.sixel_width = n[2];
      answers.sixel_height = n[3];
    }
  }
  if (!private_marker && final == 't' && n.size() >= 3) {
    if (n[0] == 6 && Within(n[1], kMostCellPixels) && Within(n[2], kMostCellPixels)) {
      answers.cell_height = n[1];
      answers.cell_width = n[2];
    }
    if (n[0] == 4 && Within(n[1], kMostPicturePixels) && Within(n[2], kMostPicturePixels)) {
      answers.area_height = n[1];
      answers.area_width = n[2];
    }
  }
  return false;
}

bool KeptDirectColour(std::string_view text) {
  if (!text.starts_with("1$r") || !text.ends_with('m')) return false;
  for (const std::string_view form : {"48;2;1;2;3m", "48:2::1:2:3m", "48:2:1:2:3m"})
    if (text.ends_with(form)) return true;
  return false;
}

// The direct colour set came back as an index of the terminal's palette.
bool KeptAnIndexInstead(std::string_view text) {
  if (!text.starts_with("1$r") || !text.ends_with('m')) return false;
  const std::string_view set = text.substr(3);
  if (set.starts_with("48;5;") || set.starts_with("48:5:")) return true;
  return set.find(";48;5;") != std::string_view::npos ||
         set.find(";48:5:") != std::string_view::npos;
}

}  // namespace

Multiplexer MultiplexerOf(std::string_view term, bool tmux_set, bool sty_set) {
  if (tmux_set) return Multiplexer::kTmux;
  if (sty_set) return Multiplexer::kScreen;
  if (term.starts_with("tmux")) return Multiplexer::kTmux;
  if (term.starts_with("screen")) return Multiplexer::kScreen;
  return Multiplexer::kNone;
}

bool ReadAnswer(std::string_view reply, TerminalAnswers& answers) {
  char kind = 0;
  std::string_view text;
  if (!Split(reply, kind, text)) return false;
  if (kind == '[') return ReadControlSequence(text, answers);
  // Strings: the terminator (ESC \, 0x9c or BEL) is not part of the text.
  if (text.ends_with("\x1b\\"))
    text.remove_suffix(2);
  else if (text.ends_with('\x07') || text.ends_with('\x9c'))
    text.remove_suffix(1);
  if (kind == '_' && text.starts_with("Gi=31;")) answers.kitty = text.substr(6) == "OK";
  if (kind == ']' && text.starts_with("11;")) answers.background = text.substr(3);
  if (kind == 'P' && (text.starts_with("1+r524742") || KeptDirectColour(text)))
    answers.direct_colour = true;
  if (kind == 'P' && KeptAnIndexInstead(text)) answers.palette_colour = true;
  return false;
}

int AnswerCollector::Fold(const InputPiece& reply) {
  if (reply.kind == PieceKind::kReply && !reply.cut && ReadAnswer(reply.bytes, answers_)) ++rounds_;
  return rounds_;
}

void AnswerCollector::Sort() {
  while (sorter_.HasPiece()) {
    const InputPiece piece = sorter_.TakePiece();
    if (piece.kind == PieceKind::kKey)
      keys_ += piece.bytes;
    else
      Fold(piece);
  }
}

int AnswerCollector::Feed(std::string_view bytes) {
  sorter_.Feed(bytes);
  Sort();
  return rounds_;
}

std::string AnswerCollector::TakeKeys() {
  sorter_.EndGap();
  Sort();
  std::string keys;
  keys.swap(keys_);
  return keys;
}

std::string FirstQuestions(bool ask_cell_size, Multiplexer multiplexer) {
  std::string questions;
  if (multiplexer == Multiplexer::kNone) {
    questions += kAskKitty;
    questions += kAskBackground;
    questions += kAskDirectColour;
    questions += kAskDirectColourKept;
    if (ask_cell_size) questions += kAskPixelSizes;
  }
  questions += kAskAttributes;
  return questions;
}

std::string SixelQuestions() {
  std::string questions;
  questions += kAskSixelLimits;
  questions += kAskAttributes;
  return questions;
}

namespace {

// Compares the terminal device behind each descriptor, so two separate opens of one terminal still
// match.
bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return isatty(a) == 1 && isatty(b) == 1 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

bool WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure too, so the loop cannot spin without progress.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads replies until `rounds` attribute answers have come, or the
// deadline; keys stay with the console.
void CollectUntil(AnswerCollector& collector, int rounds, Clock::time_point deadline) {
  while (collector.rounds() < rounds) {
    const int left = MillisecondsUntil(deadline);
    if (left == 0) return;
    InputPiece reply;
    if (!NextTerminalReply(left, reply)) return;  // the deadline, or the end of input
    collector.Fold(reply);
  }
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

TerminalAnswers AskTerminal(bool ask_cell_size) {
  if (!SameTerminal(STDIN_FILENO, STDOUT_FILENO)) return {};
  const char* term = std::getenv("TERM");
  const std::string_view name = term == nullptr ? "" : term;
  // No answer comes through a pipe; keys only, no echo, while they come.
  UseTerminalMode(TerminalMode::kKeys);
  AnswerCollector collector;
  collector.answers().multiplexer = MultiplexerOf(name, Set("TMUX"), Set("STY"));
  const auto asked_at = Clock::now();
  const auto deadline = asked_at + kAnswerPatience;
  // tmux's own server, asked meanwhile, within the same patience.
  std::optional<TmuxFeaturesQuestion> tmux;
  if (collector.answers().multiplexer == Multiplexer::kTmux && Set("TMUX")) tmux.emplace();
  // The Linux console takes strings for its own palette: only the attributes.
  const std::string first = name.starts_with("linux")
                                ? std::string(kAskAttributes)
                                : FirstQuestions(ask_cell_size, collector.answers().multiplexer);
  int asked = 0;
  SetTerminalAnswersOwed(1);
  if (WriteAll(first)) {
    asked = 1;
    CollectUntil(collector, 1, deadline);
    if (collector.answers().sixels && WriteAll(SixelQuestions())) {
      asked = 2;
      CollectUntil(collector, 2, deadline);
    }
  }
  SetTerminalAnswersOwed(asked - collector.rounds());
  if (tmux.has_value() && FeaturesHaveRgb(tmux->Answer(deadline)))
    collector.answers().direct_colour = true;
  TerminalAnswers answers = collector.answers();
  answers.rounds_asked = asked;
  answers.rounds_answered = collector.rounds();
  answers.late_before = LateAttributesReplies();
  answers.asked_at = asked_at;
  return answers;
}

namespace {

void CollectOwedAnswers(const TerminalAnswers& answers) {
  const int late = LateAttributesReplies() - answers.late_before;
  const int owed = answers.rounds_asked - answers.rounds_answered - late;
  if (answers.rounds_asked == 0) return;
  const auto deadline =
      std::max(Clock::now() + kAnswerPatience, answers.asked_at + kOwedAnswerPatience);
  AnswerCollector collector;
  while (collector.rounds() < owed || TerminalSequenceOpen()) {
    const int left = MillisecondsUntil(deadline);
    if (left == 0) return;
    InputPiece reply;
    if (!NextTerminalReply(left, reply)) return;  // the deadline, or the end of input
    collector.Fold(reply);
  }
}

}  // namespace

void AwaitOwedAnswers(const TerminalAnswers& answers) {
  CollectOwedAnswers(answers);
  // Whatever is still owed now is late: a fatal signal need not wait for it.
  SetTerminalAnswersOwed(0);
}

}  // namespace platform::screens
