#pragma once
// Loading the typed file into Object, and the words that say how it went:
// "Cannot open input file." when there is no such file, "Cannot load NAME:
// WHY" and that the object is left empty when the reader refuses it (NAME as
// ShownText has it), else "Object loaded.".
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dialogue/text_sink.h"

namespace dialogue {

// Called by each side's dialogue once it has looked for the file of the
// typed name: `file` holds its first bytes (any past the largest object are
// never read), or nothing when there is no such file to read. A file the
// object cannot hold is refused whole; the object stays empty.
void LoadTypedObject(std::string_view typed_name, std::optional<std::span<const std::uint8_t>> file,
                     const TextSink& write);

}  // namespace dialogue
