// Reading V10 bytes into the object: what loads, and every refusal with its
// message, after which the object is left empty.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

#include "object/object.h"
#include "object/v10_reader.h"
#include "v10_bytes.h"

namespace {

using test_support::Bytes;
using test_support::Concat;
using test_support::Words;

// The triangle file as it lies on disk, byte for byte.
const Bytes kTriangleFile = {0x03, 0x00, 0x9C, 0xFF, 0x9C, 0xFF, 0x00, 0x00, 0x64, 0x00, 0x9C,
                             0xFF, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x01, 0x00,
                             0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x07, 0x00};

// Compares every byte, not just the counts, so a vertex or polygon left behind beyond a zero count
// is noticed too. The static reference is zeroed before use, padding included.
bool IsEmpty(const ObjectTYPE& object) {
  static const ObjectTYPE kEmpty{};
  return std::memcmp(&object, &kEmpty, sizeof object) == 0;
}

class V10ReaderTest : public ::testing::Test {
 protected:
  // object_ has no initialiser of its own, so this is what makes the untouched entries zero for
  // the checks that read them.
  void SetUp() override { object_ = ObjectTYPE{}; }
  ObjectTYPE object_;
};

TEST_F(V10ReaderTest, ReadsTheThirtyTwoByteTriangle) {
  ASSERT_EQ(kTriangleFile.size(), 32u);
  // Ties the word builder to the literal bytes above: little-endian 16-bit words, so -100 is 9C
  // FF. The other cases are built with the same helpers and would mislead if the builder were
  // wrong.
  ASSERT_EQ(test_support::TriangleFile(), kTriangleFile) << "the tests' byte builder";
  const V10ReadResult result = ReadV10(kTriangleFile, object_);
  ASSERT_TRUE(result.ok) << result.message;
  ASSERT_EQ(object_.NumOfVertices, 3);
  const int expected[3][3] = {{-100, -100, 0}, {100, -100, 0}, {0, 100, 0}};
  for (int i = 0; i < 3; ++i) {
    // The file holds whole units and the object 16.16, so -100 is stored as -6553600.
    EXPECT_EQ(object_.Vertex[i].Vox, expected[i][0] * 65536) << i;
    EXPECT_EQ(object_.Vertex[i].Voy, expected[i][1] * 65536) << i;
    EXPECT_EQ(object_.Vertex[i].Voz, expected[i][2] * 65536) << i;
  }
  ASSERT_EQ(object_.NumOfPolygons, 1);
  EXPECT_EQ(object_.Polygon[0].NumOfVertices, 3);
  EXPECT_EQ(object_.Polygon[0].Vertex[0], 0);
  EXPECT_EQ(object_.Polygon[0].Vertex[1], 1);
  EXPECT_EQ(object_.Polygon[0].Vertex[2], 2);
  // The entry after the last corner stays zero, and so does the shaded colour, which has no place
  // in the file.
  EXPECT_EQ(object_.Polygon[0].Vertex[3], 0);
  EXPECT_EQ(object_.Polygon[0].color, 7);
  EXPECT_EQ(object_.Polygon[0].shadedcolor, 0);
  EXPECT_EQ(result.message[0], '\0');
}

TEST_F(V10ReaderTest, IgnoresBytesAfterTheLastRecord) {
  Bytes bytes = kTriangleFile;
  // One whole word and half of another: neither the extra data nor the odd length makes the file
  // refused.
  bytes.insert(bytes.end(), {0xFF, 0x7F, 0x12});
  ASSERT_TRUE(ReadV10(bytes, object_).ok);
  EXPECT_EQ(object_.NumOfPolygons, 1);
  EXPECT_EQ(object_.Polygon[0].color, 7);
}

// A file that must load, with the counts the object should hold afterwards. These may differ from
// the words in the file, as negative counts are stored as 0.
struct LoadCase {
  const char* name;
  Bytes bytes;
  std::int16_t vertices, polygons;
};
void PrintTo(const LoadCase& c, std::ostream* out) {
  *out << c.name;
}

class V10LoadTest : public V10ReaderTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(V10LoadTest, LoadsTheCounts) {
  const V10ReadResult result = ReadV10(GetParam().bytes, object_);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(object_.NumOfVertices, GetParam().vertices);
  EXPECT_EQ(object_.NumOfPolygons, GetParam().polygons);
}

// Counts are signed 16-bit words, so 0x8000 is -32768 and means none. A polygon without corners
// still has its colour word: in 1, 0, 0, 0, 1, -2, 9 the 9 is read as the colour straight after
// the corner count, and the polygon is counted.
INSTANTIATE_TEST_SUITE_P(
    Files, V10LoadTest,
    ::testing::Values(
        LoadCase{"four_zero_bytes_are_an_empty_object", Words({0, 0}), 0, 0},
        LoadCase{"count_0x8000_means_no_vertices", Words({0x8000, 0}), 0, 0},
        LoadCase{"negative_polygon_count_means_none", Words({1, 5, 6, 7, -3}), 1, 0},
        LoadCase{"polygon_of_no_corners_is_count_and_colour", Words({1, 0, 0, 0, 1, 0, 9}), 1, 1},
        LoadCase{"negative_corner_count_means_none", Words({1, 0, 0, 0, 1, -2, 9}), 1, 1},
        LoadCase{"largest_counts",
                 [] {
                   // Both counts and every corner count at their limits: 1 + 900 + 1 + 300 * 22 =
                   // 7502 words, or 15004 bytes.
                   Bytes b = Words({300});
                   for (int i = 0; i < 300; ++i) b = Concat(b, Words({i, -i, 7}));
                   b = Concat(b, Words({300}));
                   for (int k = 0; k < 300; ++k) {
                     b = Concat(b, Words({20}));
                     // Corners run from 299 down to 280, so the highest valid vertex index is
                     // among them.
                     for (int j = 0; j < 20; ++j) b = Concat(b, Words({299 - j}));
                     b = Concat(b, Words({k}));
                   }
                   return b;
                 }(),
                 300, 300}),
    [](const auto& info) { return std::string(info.param.name); });

// offset is the byte position of the word at fault, and message is the full text, which repeats
// that offset.
struct RefusalCase {
  const char* name;
  Bytes bytes;
  std::size_t offset;
  const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class V10RefusalTest : public V10ReaderTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(V10RefusalTest, RefusesNamingTheProblemAndLeavesTheObjectEmpty) {
  // SetUp has already emptied the object, so without this a reader that refused before clearing,
  // as on a zero-length file, would still pass.
  object_.NumOfVertices = 5;  // whatever it held is gone
  const V10ReadResult result = ReadV10(GetParam().bytes, object_);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.offset, GetParam().offset);
  EXPECT_STREQ(result.message, GetParam().message);
  // Holds also when records before the fault were good: a file cut before its colour has three
  // readable vertices, yet none may remain.
  EXPECT_TRUE(IsEmpty(object_));
}

// The first size bytes of the triangle file; size must not exceed its 32 bytes.
Bytes Truncated(std::size_t size) {
  return Bytes(kTriangleFile.begin(), kTriangleFile.begin() + size);
}

// A word cut in half is reported at its start: of 9 bytes, 0 to 7 hold the count and vertex 0, so
// the x of vertex 1 fails at 8. With one vertex the polygon count lies at 8, the corner count at
// 10 and corner 1 at 14. Polygons without vertices are refused at the polygon count, even when the
// polygon has no corners.
INSTANTIATE_TEST_SUITE_P(
    Files, V10RefusalTest,
    ::testing::Values(
        RefusalCase{"zero_length_file", {}, 0, "offset 0: the file ends before the vertex count"},
        RefusalCase{"one_byte_file", {0x03}, 0, "offset 0: the file ends before the vertex count"},
        RefusalCase{"ends_inside_a_vertex", Truncated(9), 8,
                    "offset 8: the file ends before the x of vertex 1"},
        RefusalCase{"ends_before_the_polygon_count", Truncated(20), 20,
                    "offset 20: the file ends before the polygon count"},
        RefusalCase{"ends_before_a_corner_count", Truncated(22), 22,
                    "offset 22: the file ends before the corner count of polygon 0"},
        RefusalCase{"ends_before_a_corner", Truncated(27), 26,
                    "offset 26: the file ends before corner 1 of polygon 0"},
        RefusalCase{"ends_before_the_colour", Truncated(30), 30,
                    "offset 30: the file ends before the colour of polygon 0"},
        RefusalCase{"too_many_vertices", Words({301}), 0,
                    "offset 0: 301 vertices, more than the 300 an object can hold"},
        RefusalCase{"too_many_polygons", Words({1, 0, 0, 0, 301}), 8,
                    "offset 8: 301 polygons, more than the 300 an object can hold"},
        RefusalCase{"too_many_corners", Words({1, 0, 0, 0, 1, 21}), 10,
                    "offset 10: polygon 0 has 21 corners, more than the 20 allowed"},
        RefusalCase{"corner_names_no_vertex", Words({1, 0, 0, 0, 1, 3, 0, 1, 0, 5}), 14,
                    "offset 14: corner 1 of polygon 0 names vertex 1, but the vertices are 0 to 0"},
        RefusalCase{
            "negative_corner_index", Words({1, 0, 0, 0, 1, 3, 0, -1, 0, 5}), 14,
            "offset 14: corner 1 of polygon 0 names vertex -1, but the vertices are 0 to 0"},
        RefusalCase{"polygons_without_vertices", Words({0, 1, 0, 7}), 2,
                    "offset 2: 1 polygon but no vertices"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
