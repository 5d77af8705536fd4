/*
 * Tests decodePng() against PNG files built here byte by byte, so that each case picks its own
 * filters, colour type, depth and chunks. Png describes an image by its unfiltered lines; encode()
 * writes the signature and header, filters and compresses the lines, and wraps each part with
 * chunk(). Expected pixels come from those same lines or are spelled out, and refusals are checked
 * by a phrase in the error text.
 */
#include "platform/services/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace zv::services {
namespace {

using Bytes = std::vector<unsigned char>;

// PNG integers are big-endian: 258 goes out as 0, 0, 1, 2.
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((v >> shift) & 0xff));
  }
}

// The length counts the body alone while the CRC covers type and body, so those two are first
// joined in one string.
void chunk(std::string& out, const char* type, const Bytes& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  std::string typed(type, 4);
  typed.append(body.begin(), body.end());
  out += typed;
  put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                              static_cast<uInt>(typed.size()))));
}

// Applies one filter to a line, as an encoder would.
Bytes filtered(int filter, const Bytes& line, const Bytes& prior, std::size_t bpp) {
  Bytes out{static_cast<unsigned char>(filter)};
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The neighbours are a to the left, b above and c above left, one pixel step of bpp bytes
    // away; left of the first pixel they count as 0.
    int a = i >= bpp ? line[i - bpp] : 0;
    int b = prior[i];
    int c = i >= bpp ? prior[i - bpp] : 0;
    int predictor = 0;
    if (filter == 1) {
      predictor = a;
    } else if (filter == 2) {
      predictor = b;
    } else if (filter == 3) {
      predictor = (a + b) / 2;
    } else if (filter == 4) {
      int p = a + b - c;
      int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // Ties go to a, then b, then c. The decoder must use the same order, or it would add back
      // another predictor.
      predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    }
    // The cast wraps modulo 256: 10 minus a predictor of 20 is stored as 246, and adding 20 gives
    // 10 again.
    out.push_back(static_cast<unsigned char>(line[i] - predictor));
  }
  return out;
}

struct Png {
  // Written to the header as they stand, with no check against lines, so a case can claim a size
  // its data does not have.
  std::uint32_t width, height;
  int depth, colour, interlace = 0;
  std::vector<Bytes> lines;                         // unfiltered
  std::vector<int> filters;                         // one per line
  std::vector<std::pair<const char*, Bytes>> extra; // before the data

  // bpp is the bytes per pixel, and 1 where a pixel is smaller than a byte. lines must not be
  // empty, and filters needs an entry for each line.
  std::string encode(std::size_t bpp) const {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    Bytes header;
    for (auto v : {width, height}) {
      for (int shift = 24; shift >= 0; shift -= 8) {
        header.push_back(static_cast<unsigned char>((v >> shift) & 0xff));
      }
    }
    header.insert(header.end(),
                  {static_cast<unsigned char>(depth), static_cast<unsigned char>(colour), 0, 0,
                   static_cast<unsigned char>(interlace)});
    chunk(out, "IHDR", header);
    for (const auto& [type, body] : extra) {
      chunk(out, type, body);
    }
    Bytes raw;
    Bytes prior(lines.front().size(), 0);
    for (std::size_t y = 0; y < lines.size(); ++y) {
      auto f = filtered(filters[y], lines[y], prior, bpp);
      raw.insert(raw.end(), f.begin(), f.end());
      // Filters predict from the unfiltered line above, so the plain line is kept here, not f.
      prior = lines[y];
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    // Split the data over two chunks: decoders must join them.
    Bytes first(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
    Bytes second(packed.begin() + static_cast<long>(packed.size() / 2), packed.end());
    chunk(out, "IDAT", first);
    chunk(out, "IDAT", second);
    chunk(out, "IEND", {});
    return out;
  }
};

TEST(Png, EveryFilterOnRgba) {
  Png png{3, 5, 8, 6, 0, {}, {}, {}};
  for (int y = 0; y < 5; ++y) {
    Bytes line;
    for (int x = 0; x < 3; ++x) {
      line.insert(line.end(), {static_cast<unsigned char>(x * 80 + y),
                               static_cast<unsigned char>(200 - y * 30 + x),
                               static_cast<unsigned char>((x * y * 37) & 0xff),
                               static_cast<unsigned char>(255 - x * 100)});
    }
    png.lines.push_back(line);
    png.filters.push_back(y); // None, Sub, Up, Average, Paeth
  }
  auto result = decodePng(png.encode(4));
  ASSERT_TRUE(result.done()) << result.error;
  ASSERT_EQ(result.value.width, 3);
  ASSERT_EQ(result.value.height, 5);
  Bytes expected;
  for (const auto& line : png.lines) {
    expected.insert(expected.end(), line.begin(), line.end());
  }
  EXPECT_EQ(result.value.rgba, expected);
}

TEST(Png, PaletteGreyAndColourKeysBecomeRgba) {
  struct Case {
    const char* name;
    Png png;
    std::size_t bpp;
    Bytes firstPixels; // RGBA of the first two pixels
  };
  // In the palette case 0b00011011 holds the indices 0, 1, 2 and 3, and the first two take alpha 0
  // and 128 from tRNS. The colour key is given in 16-bit samples, so 0, 4, 0, 5, 0, 6 means the
  // pixel 4, 5, 6.
  std::vector<Case> cases = {
      {"2-bit palette with alpha",
       Png{4,
           1,
           2,
           3,
           0,
           {{0b00011011}},
           {0},
           {{"PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3}}, {"tRNS", {0, 128}}}},
       1,
       {10, 20, 30, 0, 40, 50, 60, 128}},
      {"16-bit grey keeps the high byte",
       Png{2, 1, 16, 0, 0, {{0x12, 0x34, 0xfe, 0xdc}}, {1}, {}},
       2,
       {0x12, 0x12, 0x12, 255, 0xfe, 0xfe, 0xfe, 255}},
      {"1-bit grey scales to full range",
       Png{2, 1, 1, 0, 0, {{0b10000000}}, {0}, {}},
       1,
       {255, 255, 255, 255, 0, 0, 0, 255}},
      {"rgb colour key is transparent",
       Png{2, 1, 8, 2, 0, {{1, 2, 3, 4, 5, 6}}, {2}, {{"tRNS", {0, 4, 0, 5, 0, 6}}}},
       3,
       {1, 2, 3, 255, 4, 5, 6, 0}},
      {"grey with alpha",
       Png{2, 1, 8, 4, 0, {{9, 100, 7, 0}}, {3}, {}},
       2,
       {9, 9, 9, 100, 7, 7, 7, 0}},
  };
  for (const auto& c : cases) {
    auto result = decodePng(c.png.encode(c.bpp));
    ASSERT_TRUE(result.done()) << c.name << ": " << result.error;
    Bytes got(result.value.rgba.begin(), result.value.rgba.begin() + 8);
    EXPECT_EQ(got, c.firstPixels) << c.name;
  }
}

TEST(Png, RefusesWhatItCannotReadWithAReason) {
  Png good{1, 1, 8, 6, 0, {{1, 2, 3, 4}}, {0}, {}};
  auto bytes = good.encode(4);
  ASSERT_TRUE(decodePng(bytes).done());

  Png interlaced = good;
  interlaced.interlace = 1;
  Png huge = good;
  huge.width = 100000;
  Png noPalette{1, 1, 8, 3, 0, {{0}}, {0}, {}};
  struct Case {
    std::string bytes;
    std::string reason;
  };
  // Twenty bytes are the whole 12-byte IEND chunk and the last 8 of the data chunk before it. The
  // huge case still carries one pixel of data, so its width has to be refused before the data is
  // measured against it.
  std::vector<Case> cases = {
      {"GIF89a....", "not a PNG"},
      {bytes.substr(0, bytes.size() - 20), "cut short"},
      {interlaced.encode(4), "interlaced"},
      {huge.encode(4), "size out of range"},
      {noPalette.encode(1), "palette missing"},
  };
  for (const auto& c : cases) {
    auto result = decodePng(c.bytes);
    EXPECT_TRUE(result.failed()) << c.reason;
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
  }
}

} // namespace
} // namespace zv::services
