#include "platform/screens/terminal_query.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "platform/console/input.h"
#include "platform/console/terminal.h"
#include "platform/console/terminal_reports.h"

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
// The text area's size in pixels (CSI 4 ; h ; w t) and one cell's (6).
constexpr std::string_view kAskPixelSizes = "\x1b[14t\x1b[16t";
// XTSMGRAPHICS: the number of colour registers, and the largest picture.
constexpr std::string_view kAskSixelLimits = "\x1b[?1;1S\x1b[?2;1S";

// The numbers of "12;34;5", in order; an empty field is 0.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers;
  for (;;) {
    const std::size_t end = text.find(';');
    const std::string_view field = text.substr(0, end);
    int value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    numbers.push_back(value);
    if (end == std::string_view::npos) return numbers;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

bool ReadAnswer(std::string_view reply, TerminalAnswers& answers) {
  if (reply.size() < 3) return false;
  const char kind = reply[1];
  if (kind == '[') {
    const char final = reply.back();
    std::string_view body = reply.substr(2, reply.size() - 3);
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
      if (n[0] == 1) answers.colour_registers = n[2];
      if (n[0] == 2 && n.size() >= 4) {
        answers.sixel_width = n[2];
        answers.sixel_height = n[3];
      }
    }
    if (!private_marker && final == 't' && n.size() >= 3 && n[1] > 0 && n[2] > 0) {
      if (n[0] == 6) {
        answers.cell_height = n[1];
        answers.cell_width = n[2];
      }
      if (n[0] == 4) {
        answers.area_height = n[1];
        answers.area_width = n[2];
      }
    }
    return false;
  }
  // Strings: the terminator (ESC \ or BEL) is not part of the text.
  std::string_view text = reply.substr(2);
  if (text.ends_with("\x1b\\"))
    text.remove_suffix(2);
  else if (text.ends_with('\x07'))
    text.remove_suffix(1);
  if (kind == '_' && text.starts_with("Gi=31;")) answers.kitty = text.substr(6) == "OK";
  if (kind == ']' && text.starts_with("11;")) answers.background = text.substr(3);
  if (kind == 'P' && text.starts_with("1+r524742")) answers.direct_colour = true;
  return false;
}

int AnswerCollector::Feed(std::string_view bytes) {
  pending_.append(bytes);
  for (;;) {
    const InputPiece piece = FirstInputPiece(pending_);
    if (piece.kind == InputPieceKind::kIncomplete) break;
    const std::string_view first = std::string_view(pending_).substr(0, piece.length);
    if (piece.kind == InputPieceKind::kReport) {
      if (ReadAnswer(first, answers_)) ++rounds_;
    } else {
      keys_.append(first);
    }
    pending_.erase(0, piece.length);
  }
  return rounds_;
}

std::string AnswerCollector::TakeKeys() {
  keys_ += pending_;
  pending_.clear();
  std::string keys;
  keys.swap(keys_);
  return keys;
}

std::string FirstQuestions(bool ask_cell_size) {
  std::string questions;
  questions += kAskKitty;
  questions += kAskBackground;
  questions += kAskDirectColour;
  if (ask_cell_size) questions += kAskPixelSizes;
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
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until `rounds` attribute answers have come, or the deadline.
void CollectUntil(AnswerCollector& collector, int rounds, Clock::time_point deadline) {
  int seen = collector.Feed({});
  while (seen < rounds) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    const int byte = NextInputByte(static_cast<int>(left.count()));
    if (byte < 0) return;  // the deadline, or the end of input
    const char c = static_cast<char>(byte);
    seen = collector.Feed(std::string_view(&c, 1));
  }
}

}  // namespace

TerminalAnswers AskTerminal(bool ask_cell_size) {
  if (!SameTerminal(STDIN_FILENO, STDOUT_FILENO)) return {};
  const char* term = std::getenv("TERM");
  const std::string_view name = term == nullptr ? "" : term;
  // No answer comes through a pipe; keys only, no echo, while they come.
  UseTerminalMode(TerminalMode::kKeys);
  const auto deadline = Clock::now() + kAnswerPatience;
  AnswerCollector collector;
  // The Linux console takes strings for its own palette: only the attributes.
  const std::string first =
      name.starts_with("linux") ? std::string(kAskAttributes) : FirstQuestions(ask_cell_size);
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
  SetTerminalAnswersOwed(asked - collector.Feed({}));
  UnreadInput(collector.TakeKeys());
  TerminalAnswers answers = collector.answers();
  answers.rounds_asked = asked;
  answers.rounds_answered = collector.Feed({});
  answers.late_before = LateAttributesReplies();
  return answers;
}

void AwaitOwedAnswers(const TerminalAnswers& answers) {
  const int late = LateAttributesReplies() - answers.late_before;
  const int owed = answers.rounds_asked - answers.rounds_answered - late;
  if (owed <= 0) {
    SetTerminalAnswersOwed(0);
    return;
  }
  AnswerCollector collector;
  CollectUntil(collector, owed, Clock::now() + kAnswerPatience);
  UnreadInput(collector.TakeKeys());
  SetTerminalAnswersOwed(0);
}

}  // namespace platform::screens
