// Writing an object file, for the commands that make one (import, make).
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "plumbing/file_io.h"

namespace v10 {

int WriteObjectFile(const V10Mesh& mesh, const std::string& out,
                    const std::vector<std::string>& inputs) {
  const std::vector<std::uint8_t> bytes = EncodeV10(mesh);
  OutputFile file;
  std::string error;
  if (!file.Open(out, inputs, error)) return Fail(kExitBadInput, out, error);
  if (!file.sink()(bytes)) return Fail(kExitBadInput, out, ErrnoText(errno));
  if (!file.Commit(error)) return Fail(kExitBadInput, out, error);
  return kExitOk;
}

}  // namespace v10
