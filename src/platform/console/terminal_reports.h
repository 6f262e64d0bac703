#pragma once
// Where one key's bytes end, and where a terminal's reply ends: the bytes
// that arrive from a keyboard and a terminal, cut into pieces.
//
// Keys are what a keyboard sends: one byte, a UTF-8 character, Alt with a
// key (ESC and the key), or the escape sequence of a cursor, editing or
// function key (ESC [ parameters final, ESC O final, their 8-bit forms
// CSI and SS3, and the Linux console's ESC [ [ A .. E). Everything else that
// starts with ESC or an 8-bit control is a reply, never a key: device
// attributes (CSI ? ... c), sizes (CSI ... t), mode reports, and the strings
// (OSC, DCS, APC, PM, SOS) up to their terminator (ST, as ESC \ or 0x9c, or
// BEL), whatever their length, nesting or pace.
//
// The sorter takes one byte at a time, in constant time, and keeps at most
// kMaxReplyBytes of any piece; the rest of a longer one is skipped to its
// end. An ESC inside a sequence ends the sequence (dropped as a cut reply)
// and starts a new one. When the bytes stop for a while in the middle of a
// sequence (the caller decides how long and calls EndGap), Escape alone and
// Alt with a key are keys, a UTF-8 character cut short is a key, and the
// start of a reply that never ended is dropped as a cut reply.
//
// Nothing here waits or calls the system: the demo's console and the web
// page both feed it their bytes.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kMaxReplyBytes = 4096;

enum class PieceKind { kKey, kReply };

struct InputPiece {
  PieceKind kind = PieceKind::kKey;
  std::string bytes;  // a key whole; a reply's first kMaxReplyBytes
  bool cut = false;   // a reply longer than that, or one that never ended
};

class InputSorter {
 public:
  // Takes the next byte; pieces that it ends are queued.
  void Feed(unsigned char byte);
  void Feed(std::string_view bytes) {
    for (const char c : bytes) Feed(static_cast<unsigned char>(c));
  }
  // The bytes stopped: ends the open sequence, if any.
  void EndGap();

  // True in the middle of a sequence: more bytes may belong to it.
  bool Open() const { return state_ != State::kGround; }
  // True in the middle of what can only be a reply (never a key).
  bool InReply() const;

  bool HasPiece() const { return !pieces_.empty(); }
  // The oldest piece not yet taken. Only while HasPiece().
  InputPiece TakePiece();

 private:
  enum class State {
    kGround,
    kEscape,        // after ESC
    kControl,       // CSI: parameters, intermediates, final
    kShift3,        // SS3: a final, perhaps after parameters
    kLinuxKey,      // ESC [ [: one letter follows
    kString,        // OSC, DCS, APC, PM or SOS
    kStringEscape,  // ESC inside a string: ST, or the start of something new
    kUtf8,          // continuation bytes still to come
  };

  void Start(unsigned char byte);
  void Keep(unsigned char byte);
  void Emit(PieceKind kind, bool cut = false);
  void Drop() { Emit(PieceKind::kReply, true); }
  bool ControlIsKey(unsigned char final) const;

  State state_ = State::kGround;
  std::string bytes_;
  std::size_t length_ = 0;       // bytes of the open piece, kept or not
  bool eight_bit_ = false;       // introduced by an 8-bit control
  bool private_marker_ = false;  // CSI whose parameters start with < = > ?
  bool intermediates_ = false;   // CSI with bytes 0x20..0x2f
  int utf8_left_ = 0;            // continuation bytes still to come
  std::deque<InputPiece> pieces_;
  std::size_t queued_bytes_ = 0;  // of the pieces, one more for each
};

// True for a device attributes reply (CSI ? ... c, or its 8-bit form), the
// one every terminal sends and that a screen's questions end with.
bool IsAttributesReply(std::string_view reply);

}  // namespace platform
