// A page as a kitty image: the pieces put together, decoded and inflated,
// give the page's pixels in the palette's colours, placed over its cells.
#include "platform/screens/kitty_picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "display/palette.h"

namespace platform::screens {
namespace {

std::vector<std::uint8_t> FromBase64(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  unsigned group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    group = group << 6 | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(group >> bits & 0xff));
    }
  }
  return bytes;
}

TEST(KittyPictureTest, ThePiecesGiveThePageInItsColours) {
  std::uint8_t six_bit[768];
  for (int i = 0; i < 768; ++i) six_bit[i] = static_cast<std::uint8_t>(palette[i]);
  std::vector<std::uint8_t> page(320 * 240);
  // Indices that do not repeat in any short pattern: many pieces of base64.
  std::uint32_t seed = 12345;
  for (std::uint8_t& index : page) {
    seed = seed * 1103515245u + 12345u;
    index = static_cast<std::uint8_t>(seed >> 24);
  }

  KittyPictureEncoder encoder;
  std::string out;
  encoder.Encode(page.data(), six_bit, TerminalPicture{.cells = {8, 0, 64, 23}}, out);

  // Each piece: ESC _ G keys ; base64 ESC \, the first with the keys that
  // say what the image is, all with replies off, the last with m=0.
  std::string data;
  std::size_t at = 0;
  int pieces = 0;
  bool last = false;
  while (at < out.size()) {
    ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0) << "at " << at;
    const std::size_t semicolon = out.find(';', at);
    const std::size_t end = out.find("\x1b\\", at);
    ASSERT_LT(semicolon, end);
    const std::string keys = out.substr(at + 3, semicolon - at - 3);
    if (pieces == 0) {
      EXPECT_EQ(keys, "a=T,f=24,o=z,i=1,p=1,C=1,s=320,v=240,c=64,r=23,q=2,m=1");
    } else {
      EXPECT_TRUE(keys == "q=2,m=1" || keys == "q=2,m=0") << keys;
    }
    if (!keys.ends_with("m=0")) {
      EXPECT_EQ((end - semicolon - 1) % 4, 0u) << "a broken group";
    }
    ASSERT_FALSE(last) << "a piece after the last";
    last = keys.ends_with("m=0");
    EXPECT_LE(end - semicolon - 1, 4096u);
    data += out.substr(semicolon + 1, end - semicolon - 1);
    at = end + 2;
    ++pieces;
  }
  EXPECT_TRUE(last);
  EXPECT_GT(pieces, 1);

  const std::vector<std::uint8_t> deflated = FromBase64(data);
  std::vector<std::uint8_t> rgb(320 * 240 * 3);
  uLongf size = rgb.size();
  ASSERT_EQ(uncompress(rgb.data(), &size, deflated.data(), deflated.size()), Z_OK);
  ASSERT_EQ(size, rgb.size());
  int wrong = 0;
  for (std::size_t i = 0; i < page.size(); ++i)
    for (int c = 0; c < 3; ++c)
      wrong += rgb[3 * i + c] != ExpandComponent(six_bit[3 * page[i] + c]);
  EXPECT_EQ(wrong, 0);
}

// At a whole factor the image is sent already enlarged and shown pixel for
// pixel from its offset in the first cell: no cells to stretch it over.
TEST(KittyPictureTest, AWholeFactorSendsEachPagePixelAsASquare) {
  std::uint8_t six_bit[768];
  for (int i = 0; i < 768; ++i) six_bit[i] = static_cast<std::uint8_t>(palette[i]);
  std::vector<std::uint8_t> page(320 * 240);
  for (std::size_t i = 0; i < page.size(); ++i)
    page[i] = static_cast<std::uint8_t>((i * 7 + i / 320 * 13) % 251);
  TerminalPicture place;
  place.cells = {3, 1, 97, 37};
  place.scale = 3;
  place.offset_x = 4;
  place.offset_y = 7;
  KittyPictureEncoder encoder;
  std::string out;
  encoder.Encode(page.data(), six_bit, place, out);

  std::string data;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t semicolon = out.find(';', at);
    const std::size_t end = out.find("\x1b\\", at);
    ASSERT_LT(semicolon, end);
    if (at == 0) {
      EXPECT_EQ(out.substr(3, semicolon - 3),
                "a=T,f=24,o=z,i=1,p=1,C=1,s=960,v=720,X=4,Y=7,q=2,m=1");
    }
    data += out.substr(semicolon + 1, end - semicolon - 1);
    at = end + 2;
  }
  const std::vector<std::uint8_t> deflated = FromBase64(data);
  std::vector<std::uint8_t> rgb(960 * 720 * 3);
  uLongf size = rgb.size();
  ASSERT_EQ(uncompress(rgb.data(), &size, deflated.data(), deflated.size()), Z_OK);
  ASSERT_EQ(size, rgb.size());
  int wrong = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 960; ++x)
      for (int c = 0; c < 3; ++c)
        wrong += rgb[(y * 960 + x) * 3 + c] !=
                 ExpandComponent(six_bit[3 * page[y / 3 * 320 + x / 3] + c]);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace platform::screens
