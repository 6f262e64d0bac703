/*
 * Reads the vertices and faces of an OBJ text file into a triangle soup in one pass, a chunk at a
 * time, and skips lines of any other kind. ReadObjGeometry splits the bytes into lines and hands
 * them to ObjParser, which writes straight into the caller's soup and error. A face whose vertices
 * are all known becomes triangles at once; the others wait for Finish, which must run after the
 * last line. The first line that cannot be read ends the reading.
 */
#include "mesh/obj_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "mesh/polygonize.h"
#include "plumbing/file_io.h"

namespace v10 {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// No '\n' here, since lines are split before they are cut into words; '\r' counts, so CRLF line
// ends do no harm.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Takes the next word off the front of `line`. An empty word means that the line has run out: it
// ends the loop in Face and makes Vertex refuse a missing coordinate. The word points into the
// read buffer, so it must not be kept once Line has returned.
std::string_view NextWord(std::string_view& line) {
  std::size_t at = 0;
  while (at < line.size() && IsSpace(line[at])) ++at;
  std::size_t end = at;
  while (end < line.size() && !IsSpace(line[end])) ++end;
  const std::string_view word = line.substr(at, end - at);
  line.remove_prefix(end);
  return word;
}

class ObjParser {
 public:
  ObjParser(TriangleSoup& soup, std::string& error) : soup_(soup), error_(error) {}

  bool Line(std::string_view line, std::uint64_t number) {
    const std::string_view keyword = NextWord(line);
    if (keyword == "v") return Vertex(line, number);
    if (keyword == "f") return Face(line, number);
    return true;
  }

  // Cuts the faces that named a vertex before it came into triangles, now
  // that every vertex is known.
  bool Finish() {
    std::size_t at = 0;
    for (const std::uint32_t size : sizes_) {
      if (!Emit(std::span<const std::int64_t>(corners_).subspan(at, size))) return false;
      at += size;
    }
    corners_ = {};
    sizes_ = {};
    return true;
  }

 private:
  bool Vertex(std::string_view line, std::uint64_t number) {
    float xyz[3];
    for (float& c : xyz) {
      const std::string_view word = NextWord(line);
      // The number must fill the whole word, so "1.5x" is refused, as is a value beyond a float's
      // range. Words after the third are ignored.
      const auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), c);
      if (word.empty() || failed != std::errc() || end != word.data() + word.size())
        return Refuse("a vertex", number);
    }
    // Keeps vertex numbers within 32 bits, which the cast in Emit relies on.
    if (soup_.positions.size() >= std::numeric_limits<std::uint32_t>::max())
      return Refuse("a vertex beyond the 4 billionth", number);
    soup_.positions.push_back({xyz[0], xyz[1], xyz[2]});
    return true;
  }

  // Corners as "v", "v/t", "v//n" or "v/t/n": only v counts here. A face
  // is cut into triangles at once, unless it names a vertex still to come.
  bool Face(std::string_view line, std::uint64_t number) {
    face_.clear();
    bool later = false;
    for (std::string_view word; !(word = NextWord(line)).empty();) {
      std::int64_t i = 0;
      const std::string_view index = word.substr(0, word.find('/'));
      const auto [end, failed] = std::from_chars(index.data(), index.data() + index.size(), i);
      if (index.empty() || failed != std::errc() || end != index.data() + index.size())
        return Refuse("a face", number);
      // -1 is the last vertex before the face.
      const auto count = static_cast<std::int64_t>(soup_.positions.size());
      // Resolved now, because the count grows with later vertices: after 10 vertices, -1 becomes
      // 10 and -10 becomes 1, while -11 becomes 0, which Emit refuses.
      if (i < 0) i = i >= -count ? count + i + 1 : 0;
      face_.push_back(i);
      later = later || i > count;
    }
    if (face_.size() < 3) return true;  // no surface
    if (!later) return Emit(face_);
    // Waiting faces lie end to end: after one of 3 corners and one of 4, sizes_ holds 3 and 4, and
    // the second starts at corner 3. Their triangles come after those of all other faces, not in
    // file order.
    corners_.insert(corners_.end(), face_.begin(), face_.end());
    sizes_.push_back(static_cast<std::uint32_t>(face_.size()));
    return true;
  }

  // The face's triangles; 1 is the first vertex.
  bool Emit(std::span<const std::int64_t> face) {
    const auto count = static_cast<std::int64_t>(soup_.positions.size());
    corners_of_.clear();
    for (const std::int64_t i : face) {
      if (i <= 0 || i > count) {
        error_ = "a face names a vertex that the file does not have";
        return false;
      }
      corners_of_.push_back(static_cast<std::uint32_t>(i - 1));
    }
    if (corners_of_.size() == 3) {
      soup_.triangles.push_back({corners_of_[0], corners_of_[1], corners_of_[2]});
      return true;
    }
    // The cut depends on the corners' positions, so all of them must have been read by now.
    for (const Triangle& t : TriangulatePolygon(soup_.positions, corners_of_))
      soup_.triangles.push_back(t);
    return true;
  }

  bool Refuse(const char* what, std::uint64_t number) {
    error_ = std::string(what) + " on line " + std::to_string(number) + " cannot be read";
    return false;
  }

  TriangleSoup& soup_;
  std::string& error_;
  std::vector<std::int64_t> face_;         // the corners of the face being read, from 1
  std::vector<std::uint32_t> corners_of_;  // and as vertex numbers
  // Faces that name a vertex still to come, their corners from 1.
  std::vector<std::int64_t> corners_;
  std::vector<std::uint32_t> sizes_;
};

}  // namespace

bool ReadObjGeometry(const std::string& path, TriangleSoup& soup, std::string& error,
                     const std::function<void(double)>& progress) {
  if (!CheckInputFile(path, error)) return false;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  if (!file) {
    error = ErrnoText(errno);
    return false;
  }
  struct stat info {};
  const double size =
      fstat(fileno(file.get()), &info) == 0 && info.st_size > 0 ? double(info.st_size) : 1;
  soup = {};
  ObjParser parser(soup, error);
  std::vector<char> buffer(kChunk);
  std::size_t held = 0;  // bytes of an unfinished line at the buffer's start
  std::uint64_t line = 0, read_so_far = 0;
  for (bool end = false; !end;) {
    // With no room left, fread would return 0, which the code below takes for the end of the file.
    if (held == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than a chunk
    const std::size_t got = std::fread(buffer.data() + held, 1, buffer.size() - held, file.get());
    if (got == 0) {
      if (std::ferror(file.get()) != 0) {
        error = ErrnoText(errno);
        return false;
      }
      end = true;
    }
    read_so_far += got;
    const std::size_t filled = held + got;
    std::size_t start = 0;
    for (;;) {
      const void* newline = std::memchr(buffer.data() + start, '\n', filled - start);
      // At the end of the file, what is left counts as a line even without a newline.
      if (newline == nullptr && !end) break;
      const std::size_t stop =
          newline != nullptr
              ? static_cast<std::size_t>(static_cast<const char*>(newline) - buffer.data())
              : filled;
      if (!parser.Line(std::string_view(buffer.data() + start, stop - start), ++line)) return false;
      start = stop + 1;
      if (start >= filled) break;
    }
    // Moves the unfinished line to the front: with 130 bytes filled and the last newline at 99,
    // bytes 100 to 129 are held.
    held = start < filled ? filled - start : 0;
    std::memmove(buffer.data(), buffer.data() + filled - held, held);
    // Stops at 0.9, as the waiting faces are still to be cut.
    if (progress) progress(0.9 * static_cast<double>(read_so_far) / size);
  }
  return parser.Finish();
}

}  // namespace v10
