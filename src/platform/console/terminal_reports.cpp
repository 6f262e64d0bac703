#include "platform/console/terminal_reports.h"

#include <cstring>

namespace platform {
namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kBell = 0x07;
constexpr unsigned char kCancel = 0x18;      // CAN and SUB abandon a string
constexpr unsigned char kSubstitute = 0x1a;  //
// The 8-bit forms of ESC [, ESC O, ESC P, ESC ], ESC ^, ESC _, ESC X, ESC \.
constexpr unsigned char kControlIntroducer = 0x9b;
constexpr unsigned char kShift3 = 0x8f;
constexpr unsigned char kStringTerminator = 0x9c;

// No key's escape sequence is longer (ESC [ 1 ; 8 ~ and the like).
constexpr std::size_t kLongestKey = 16;

// Pieces waiting to be taken, in bytes: a flood that nobody reads is cut.
constexpr std::size_t kMaxQueuedBytes = 65536;

bool IsStringIntroducer(unsigned char byte) {
  return byte == 0x90 || byte == 0x9d || byte == 0x9e || byte == 0x9f || byte == 0x98;
}
bool IsSevenBitStringIntroducer(unsigned char byte) {
  return byte == 'P' || byte == ']' || byte == '^' || byte == '_' || byte == 'X';
}
bool IsUtf8Lead(unsigned char byte) {
  return byte >= 0xc2 && byte <= 0xf4;
}
bool IsContinuation(unsigned char byte) {
  return (byte & 0xc0) == 0x80;
}
int ContinuationsAfter(unsigned char lead) {
  return lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
}
bool IsParameter(unsigned char byte) {
  return byte >= 0x30 && byte <= 0x3f;
}
bool IsIntermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x2f;
}
bool IsFinal(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7e;
}

}  // namespace

void InputSorter::Keep(unsigned char byte) {
  if (bytes_.size() < kMaxReplyBytes) bytes_.push_back(static_cast<char>(byte));
  ++length_;
}

void InputSorter::Emit(PieceKind kind, bool cut) {
  if (queued_bytes_ + bytes_.size() + 1 <= kMaxQueuedBytes) {
    queued_bytes_ += bytes_.size() + 1;
    pieces_.push_back({kind, bytes_, cut || length_ > bytes_.size()});
  }
  bytes_.clear();
  length_ = 0;
  state_ = State::kGround;
}

InputPiece InputSorter::TakePiece() {
  InputPiece piece = std::move(pieces_.front());
  pieces_.pop_front();
  queued_bytes_ -= piece.bytes.size() + 1;
  return piece;
}

// Keys are cursor, editing and function keys: no private marker, no
// intermediates, and one of their finals (xterm's, rxvt's, the Linux
// console's and the CSI u form of modified keys).
bool InputSorter::ControlIsKey(unsigned char final) const {
  return !private_marker_ && !intermediates_ && length_ <= kLongestKey && final != 0 &&
         std::strchr("ABCDEFGHPQRSZabcd~^@u", final) != nullptr;
}

// A byte at the start of a piece.
void InputSorter::Start(unsigned char byte) {
  eight_bit_ = byte >= 0x80 && byte <= 0x9f;
  private_marker_ = false;
  intermediates_ = false;
  utf8_left_ = 0;
  Keep(byte);
  if (byte == kEscape) {
    state_ = State::kEscape;
  } else if (byte == kControlIntroducer) {
    state_ = State::kControl;
  } else if (byte == kShift3) {
    state_ = State::kShift3;
  } else if (IsStringIntroducer(byte)) {
    state_ = State::kString;
  } else if (eight_bit_) {
    Drop();  // another 8-bit control, or a stray terminator: no key sends one
  } else if (IsUtf8Lead(byte)) {
    utf8_left_ = ContinuationsAfter(byte);
    state_ = State::kUtf8;
  } else {
    Emit(PieceKind::kKey);
  }
}

void InputSorter::Feed(unsigned char byte) {
  switch (state_) {
    case State::kGround:
      Start(byte);
      return;
    case State::kEscape:
      if (byte == '[') {
        Keep(byte);
        state_ = State::kControl;
      } else if (byte == 'O') {
        Keep(byte);
        state_ = State::kShift3;
      } else if (IsSevenBitStringIntroducer(byte)) {
        Keep(byte);
        state_ = State::kString;
      } else if (byte == '\\') {
        Keep(byte);
        Drop();  // the terminator of a string whose start was dropped
      } else if (byte == kEscape || (byte >= 0x80 && byte <= 0x9f)) {
        Emit(PieceKind::kKey);  // Escape alone; something else starts
        Start(byte);
      } else if (IsUtf8Lead(byte)) {
        Keep(byte);  // Alt with a UTF-8 character
        utf8_left_ = ContinuationsAfter(byte);
        state_ = State::kUtf8;
      } else {
        Keep(byte);  // Alt with a key
        Emit(PieceKind::kKey);
      }
      return;
    case State::kControl:
      if (byte == '[' && length_ == 2 && !eight_bit_) {
        Keep(byte);
        state_ = State::kLinuxKey;
      } else if (IsParameter(byte)) {
        if (length_ == (eight_bit_ ? 1u : 2u) && byte >= 0x3c) private_marker_ = true;
        Keep(byte);
      } else if (IsIntermediate(byte)) {
        intermediates_ = true;
        Keep(byte);
      } else if (IsFinal(byte)) {
        Keep(byte);
        Emit(ControlIsKey(byte) ? PieceKind::kKey : PieceKind::kReply);
      } else {
        EndGap();
        Start(byte);
      }
      return;
    case State::kShift3:
      if (IsParameter(byte) || IsIntermediate(byte)) {
        Keep(byte);
      } else if (IsFinal(byte)) {
        Keep(byte);
        Emit(PieceKind::kKey);
      } else {
        EndGap();
        Start(byte);
      }
      return;
    case State::kLinuxKey:
      if (IsFinal(byte)) {
        Keep(byte);
        Emit(PieceKind::kKey);
      } else {
        EndGap();
        Start(byte);
      }
      return;
    case State::kString:
      if (byte == kBell || (byte == kStringTerminator && utf8_left_ == 0)) {
        Keep(byte);
        Emit(PieceKind::kReply);
      } else if (byte == kEscape) {
        Keep(byte);
        state_ = State::kStringEscape;
      } else if (byte == kCancel || byte == kSubstitute) {
        Drop();
      } else {
        // The text may hold UTF-8, whose continuations are no terminator.
        if (IsUtf8Lead(byte))
          utf8_left_ = ContinuationsAfter(byte);
        else if (IsContinuation(byte) && utf8_left_ > 0)
          --utf8_left_;
        else
          utf8_left_ = 0;
        Keep(byte);
      }
      return;
    case State::kStringEscape:
      if (byte == '\\') {
        Keep(byte);
        Emit(PieceKind::kReply);
        return;
      }
      // A string left without its end; the ESC starts a new sequence.
      if (bytes_.size() == length_) bytes_.pop_back();
      --length_;
      Drop();
      Keep(kEscape);
      eight_bit_ = private_marker_ = intermediates_ = false;
      state_ = State::kEscape;
      Feed(byte);
      return;
    case State::kUtf8:
      if (IsContinuation(byte)) {
        Keep(byte);
        if (--utf8_left_ == 0) Emit(PieceKind::kKey);
      } else {
        Emit(PieceKind::kKey);  // a character cut short
        Start(byte);
      }
      return;
  }
}

void InputSorter::EndGap() {
  switch (state_) {
    case State::kGround:
      return;
    case State::kEscape:  // Escape alone
    case State::kLinuxKey:
    case State::kUtf8:  // a character cut short
      Emit(PieceKind::kKey);
      return;
    case State::kControl:
    case State::kShift3:
    case State::kString:
      // Alt with '[', 'O', 'P', ']' ... is two bytes; more is a reply's start.
      if (!eight_bit_ && length_ == 2)
        Emit(PieceKind::kKey);
      else
        Drop();
      return;
    case State::kStringEscape:
      Drop();
      return;
  }
}

bool InputSorter::InReply() const {
  switch (state_) {
    case State::kString:
    case State::kStringEscape:
      return true;
    case State::kControl:
      // No key has a marker or intermediates, nor so many parameters.
      return private_marker_ || intermediates_ || length_ > kLongestKey;
    default:
      return false;
  }
}

bool IsAttributesReply(std::string_view reply) {
  return (reply.starts_with("\x1b[?") || reply.starts_with("\x9b?")) && reply.ends_with('c');
}

}  // namespace platform
