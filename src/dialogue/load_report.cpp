/*
 * Passes the file's bytes to ReadV10, which fills the global Object, and writes the outcome to the
 * sink.
 */
#include "dialogue/load_report.h"

#include <algorithm>

#include "dialogue/demo_texts.h"
#include "dialogue/shown_text.h"
#include "object/object.h"
#include "object/v10_reader.h"

namespace dialogue {

void LoadTypedObject(std::string_view typed_name, std::optional<std::span<const std::uint8_t>> file,
                     const TextSink& write) {
  if (!file) {
    write(demo_texts::kCannotOpen);
    return;
  }
  // The count given to first() must not exceed the span's size, so the smaller of the two is
  // taken.
  const V10ReadResult read = ReadV10(file->first(std::min(file->size(), kMaxV10Bytes)), Object);
  if (!read.ok) {
    write(demo_texts::kCannotLoad);
    write(ShownText(typed_name));
    write(": ");
    write(read.message);
    write(demo_texts::kLeftEmpty);
    return;
  }
  write(demo_texts::kLoaded);
}

}  // namespace dialogue
