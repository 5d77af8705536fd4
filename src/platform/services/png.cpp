// A small PNG reader for downloaded pictures.

#include "platform/services/png.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zv::services {
namespace {

// Decodes a PNG held in memory into 8-bit RGBA. decodePng walks the chunks, collecting the header,
// palette, transparency and compressed data, and checks sizes and formats before it allocates
// anything for pixels. inflateAll then unpacks the joined data to exactly the size the header
// implies. Last, each row has its filter undone, using the row above, and its samples are expanded
// to four bytes per pixel. Any problem ends the decoding with a failed result and no partial
// picture.
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Larger pictures are not profile pictures; refusing them keeps a hostile file from asking for
// gigabytes.
constexpr std::uint32_t kMaxSide = 4096;

// Big-endian read: bytes 00 00 01 00 give 256. Widening before the shift keeps a top byte of 0x80
// or more from overflowing a signed int.
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

// Picks whichever of left (a), above (b) and upper left (c) is closest to a + b - c. For 100, 50,
// 60 the estimate is 90, the distances are 10, 40 and 30, and the result is 100. Ties go to a,
// then b; another order would decode wrong bytes.
int paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a);
  int pb = std::abs(p - b);
  int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) {
    return a;
  }
  return pb <= pc ? b : c;
}

// The output buffer is fixed up front, so the data cannot expand past what the header promised.
// With the largest sides and 16-bit RGBA that is 32769 * 4096 = 134221824 bytes, which fits zlib's
// counters.
bool inflateAll(const std::string& in, std::vector<unsigned char>& out, std::size_t expected) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    return false;
  }
  out.resize(expected);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  std::size_t produced = out.size() - z.avail_out;
  inflateEnd(&z);
  // Z_BUF_ERROR can also mean that the buffer filled before zlib reached the end mark, so the byte
  // count decides: fewer bytes than expected is a failure.
  return (rc == Z_STREAM_END || rc == Z_BUF_ERROR) && produced == expected;
}

} // namespace

Result<Picture> decodePng(std::string_view bytes) {
  auto fail = [](const std::string& why) { return Result<Picture>::fail("picture: " + why); };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 8 || std::memcmp(p, kSignature, 8) != 0) {
    return fail("not a PNG file");
  }
  std::size_t at = 8;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;
  // Stays -1 until a header is seen, so a file without one is refused later as an unknown colour
  // type.
  int colour = -1;
  std::vector<unsigned char> palette;
  std::vector<unsigned char> paletteAlpha;
  int keyR = -1, keyG = -1, keyB = -1;
  std::string data;
  bool ended = false;
  while (!ended) {
    // A chunk takes at least 12 bytes: length, type and checksum, 4 each. `at` never passes the
    // end, so the subtraction cannot wrap.
    if (bytes.size() - at < 12) {
      return fail("cut short");
    }
    std::uint32_t length = be32(p + at);
    std::string_view type(bytes.data() + at + 4, 4);
    // Comparing against what is left, instead of adding to `at`, keeps a huge length from
    // overflowing the sum.
    if (length > bytes.size() - at - 12) {
      return fail("cut short");
    }
    const unsigned char* body = p + at + 8;
    if (type == "IHDR") {
      if (length != 13) {
        return fail("bad header");
      }
      width = be32(body);
      height = be32(body + 4);
      depth = body[8];
      colour = body[9];
      if (body[10] != 0 || body[11] != 0) {
        return fail("unknown compression or filter method");
      }
      if (body[12] != 0) {
        return fail("interlaced pictures are not supported");
      }
      // Has to come before any size is computed, since the buffers below are allocated from these
      // two numbers.
      if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        return fail("size out of range");
      }
    } else if (type == "PLTE") {
      palette.assign(body, body + length);
    } else if (type == "tRNS") {
      // The meaning depends on the colour type, so this chunk has an effect only after the header:
      // alpha per palette entry for type 3, one transparent colour for types 0 and 2.
      if (colour == 3) {
        paletteAlpha.assign(body, body + length);
      } else if (colour == 0 && length >= 2) {
        keyR = keyG = keyB = (body[0] << 8) | body[1];
      } else if (colour == 2 && length >= 6) {
        keyR = (body[0] << 8) | body[1];
        keyG = (body[2] << 8) | body[3];
        keyB = (body[4] << 8) | body[5];
      }
    } else if (type == "IDAT") {
      // The chunks are pieces of one zlib stream that may be cut anywhere, so they are joined
      // before inflating.
      data.append(reinterpret_cast<const char*>(body), length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  int channels = 0;
  switch (colour) {
  case 0:
    channels = 1;
    break;
  case 2:
    channels = 3;
    break;
  case 3:
    channels = 1;
    break;
  case 4:
    channels = 2;
    break;
  case 6:
    channels = 4;
    break;
  default:
    return fail("unknown colour type");
  }
  bool depthOk = depth == 8 || depth == 16 ||
                 ((colour == 0 || colour == 3) && (depth == 1 || depth == 2 || depth == 4));
  if (!depthOk || (colour == 3 && depth == 16)) {
    return fail("unsupported bit depth");
  }
  if (colour == 3 && (palette.empty() || palette.size() % 3 != 0)) {
    return fail("palette missing");
  }
  const std::size_t bitsPerPixel = std::size_t(channels) * std::size_t(depth);
  // Bytes per row, rounded up: 10 pixels of 1 bit need (10 + 7) / 8 = 2 bytes.
  const std::size_t stride = (std::size_t(width) * bitsPerPixel + 7) / 8;
  // Distance in bytes to the left neighbour for the filters. Packed pixels smaller than a byte use
  // 1, the byte before; 16-bit RGB uses 6.
  const std::size_t bpp = std::max<std::size_t>(1, bitsPerPixel / 8);
  std::vector<unsigned char> raw;
  // Each row has one extra byte in front that names its filter.
  if (!inflateAll(data, raw, (stride + 1) * height)) {
    return fail("damaged picture data");
  }

  // The first row has nothing above it, and the filters count that as zeros.
  std::vector<unsigned char> prior(stride, 0);
  std::vector<unsigned char> line(stride);
  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.rgba.resize(std::size_t(width) * height * 4);
  auto sample = [&](std::size_t x, int channel) -> int {
    // Value of one channel of pixel x, scaled to 0..255 (the high byte for 16 bits).
    if (depth == 8) {
      return line[x * std::size_t(channels) + std::size_t(channel)];
    }
    if (depth == 16) {
      return line[(x * std::size_t(channels) + std::size_t(channel)) * 2];
    }
    std::size_t bit = x * std::size_t(depth);
    // Pixels are packed from the high bit down. With depth 2, pixel 5 starts at bit 10, so it is
    // in byte 1, shifted right by 8 - 2 - 2 = 4.
    int v = (line[bit / 8] >> (8 - depth - int(bit % 8))) & ((1 << depth) - 1);
    // A palette index must stay unscaled; a grey value is stretched, so 2 of 3 becomes 2 * 255 / 3
    // = 170.
    return colour == 3 ? v : v * 255 / ((1 << depth) - 1);
  };
  // The key is stored in the picture's own depth, so scaled values would not match it, and at 16
  // bits two colours that share a high byte would be confused.
  auto sample16 = [&](std::size_t x, int channel) -> int {
    // Full-precision value, for the colour key of tRNS.
    if (depth == 16) {
      std::size_t i = (x * std::size_t(channels) + std::size_t(channel)) * 2;
      return (line[i] << 8) | line[i + 1];
    }
    if (depth == 8) {
      return line[x * std::size_t(channels) + std::size_t(channel)];
    }
    std::size_t bit = x * std::size_t(depth);
    return (line[bit / 8] >> (8 - depth - int(bit % 8))) & ((1 << depth) - 1);
  };

  for (std::uint32_t y = 0; y < height; ++y) {
    const unsigned char* in = raw.data() + std::size_t(y) * (stride + 1);
    int filter = in[0];
    for (std::size_t i = 0; i < stride; ++i) {
      // `line` is rebuilt in place from left to right, so this byte is already unfiltered, as are
      // those in `prior`.
      int a = i >= bpp ? line[i - bpp] : 0;
      int b = prior[i];
      int c = i >= bpp ? prior[i - bpp] : 0;
      int x = in[1 + i];
      switch (filter) {
      case 0:
        break;
      case 1:
        x += a;
        break;
      case 2:
        x += b;
        break;
      case 3:
        x += (a + b) / 2;
        break;
      case 4:
        x += paeth(a, b, c);
        break;
      default:
        return fail("unknown line filter");
      }
      // Filter sums wrap at 256: 250 + 10 is stored as 4.
      line[i] = static_cast<unsigned char>(x);
    }
    for (std::size_t x = 0; x < width; ++x) {
      unsigned char* out = &picture.rgba[(std::size_t(y) * width + x) * 4];
      int r = 0, g = 0, b = 0, alpha = 255;
      switch (colour) {
      case 0:
        r = g = b = sample(x, 0);
        // -1 means no transparent colour was given; samples are not negative, so the check is
        // needed only to skip the comparison.
        if (keyR >= 0 && sample16(x, 0) == keyR) {
          alpha = 0;
        }
        break;
      case 2:
        r = sample(x, 0);
        g = sample(x, 1);
        b = sample(x, 2);
        if (keyR >= 0 && sample16(x, 0) == keyR && sample16(x, 1) == keyG &&
            sample16(x, 2) == keyB) {
          alpha = 0;
        }
        break;
      case 3: {
        std::size_t index = static_cast<std::size_t>(sample(x, 0));
        // The last byte of the entry must exist: a 6-byte palette takes indexes 0 and 1, and index
        // 2 would need byte 8.
        if (index * 3 + 2 >= palette.size()) {
          return fail("palette index out of range");
        }
        r = palette[index * 3];
        g = palette[index * 3 + 1];
        b = palette[index * 3 + 2];
        // The alpha list may be shorter than the palette; entries past its end are opaque.
        alpha = index < paletteAlpha.size() ? paletteAlpha[index] : 255;
        break;
      }
      case 4:
        r = g = b = sample(x, 0);
        alpha = sample(x, 1);
        break;
      default:
        r = sample(x, 0);
        g = sample(x, 1);
        b = sample(x, 2);
        alpha = sample(x, 3);
        break;
      }
      out[0] = static_cast<unsigned char>(r);
      out[1] = static_cast<unsigned char>(g);
      out[2] = static_cast<unsigned char>(b);
      out[3] = static_cast<unsigned char>(alpha);
    }
    // The finished row becomes the row above for the next one. The old buffer needs no clearing,
    // because each byte is written before it is read.
    prior.swap(line);
  }
  return Result<Picture>::ok(std::move(picture));
}

} // namespace zv::services
