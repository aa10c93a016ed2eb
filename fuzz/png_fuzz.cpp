// Fuzzes the PNG writer by a round trip: the bytes of a small image (width and height 1..64
// from the first two input bytes, pixels from the rest, missing ones 0) are decoded here,
// chunk CRCs, stored deflate blocks and Adler-32 checked, and must give back the same pixels.
// The checksums of the raw input are compared with byte-at-a-time versions as well.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell/png.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The CRC-32 one byte at a time, from a table built bit by bit.
std::uint32_t bytewise_crc32(const unsigned char* data, std::size_t size) {
  static const std::vector<std::uint32_t> table = [] {
    std::vector<std::uint32_t> t(256);
    for (std::uint32_t b = 0; b < 256; ++b) {
      std::uint32_t c = b;
      // Eight steps per entry. For b = 128, seven shifts bring the 1 bit down to bit 0 and the
      // eighth gives 0xEDB88320.
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[b] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
  return ~c;
}

// Reducing after every byte keeps both sums below 65521, so nothing overflows. The single byte 97
// gives s1 = 98 and s2 = 98, hence 0x00620062; no bytes give 1.
std::uint32_t bytewise_adler32(const unsigned char* data, std::size_t size) {
  std::uint32_t s1 = 1, s2 = 0;
  for (std::size_t i = 0; i < size; ++i) {
    s1 = (s1 + data[i]) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  return s2 << 16 | s1;
}

// Widened before shifting, so a first byte of 0x80 or more does not land in the sign bit of an
// int. Bytes 0, 0, 1, 2 give 258.
std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct Image {
  std::uint32_t width = 0, height = 0;
  Bytes rgb;
};

// The chunks: IHDR first, IDATs, IEND last at the very end; every CRC right.
const char* read_chunks(const Bytes& file, Image& image, Bytes& zlib) {
  static const unsigned char signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) return "bad signature";
  std::size_t at = 8;
  bool header = false;
  for (;;) {
    // A chunk has 12 bytes besides its body: length, type and CRC, 4 each. at never passes the
    // file's end, so the unsigned difference cannot wrap.
    if (file.size() - at < 12) return "truncated chunk";
    const std::uint32_t length = be32(&file[at]);
    // Compared as a remainder rather than as a sum with at, so a huge length cannot overflow.
    if (file.size() - at - 12 < length) return "chunk longer than the file";
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const unsigned char* body = &file[at + 8];
    // The CRC covers type and body but not the length field, hence the start at + 4 and the 4
    // extra bytes.
    if (be32(body + length) != bytewise_crc32(&file[at + 4], length + 4)) return "bad chunk CRC";
    at += 12 + length;
    if (!header) {
      // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods, all 0.
      // The later steps rely on this layout of 3 bytes per pixel.
      static const unsigned char format[5] = {8, 2, 0, 0, 0};
      if (type != "IHDR" || length != 13 || !std::equal(format, format + 5, body + 8)) return "bad IHDR";
      image.width = be32(body);
      image.height = be32(body + 4);
      header = true;
    } else if (type == "IDAT") {
      // Bodies are joined before decoding because the zlib stream may be split between IDATs at
      // any byte.
      zlib.insert(zlib.end(), body, body + length);
    } else if (type == "IEND") {
      return length == 0 && at == file.size() ? nullptr : "IEND not empty and last";
    } else {
      return "unexpected chunk";
    }
  }
}

// A zlib stream of stored deflate blocks only.
const char* inflate_stored(const Bytes& zlib, Bytes& raw) {
  // Two header bytes and the four of Adler-32 are the least possible. The header must be a
  // multiple of 31, as 0x7801 = 30721 = 31 * 991 is, and bit 0x20 would announce a preset
  // dictionary.
  if (zlib.size() < 6 || zlib[0] != 0x78 || (zlib[0] * 256 + zlib[1]) % 31 != 0 || (zlib[1] & 0x20)) {
    return "bad zlib header";
  }
  std::size_t at = 2;
  bool last = false;
  while (!last) {
    if (zlib.size() - at < 5) return "truncated block header";
    // Bit 0 marks the last block and bits 1 and 2 hold its type, 0 for stored. Stored data ends on
    // a byte boundary, so the next header starts at a whole byte.
    if ((zlib[at] & 0x06) != 0) return "block not stored";
    last = zlib[at] & 1;
    const unsigned len = zlib[at + 1] | zlib[at + 2] << 8;
    const unsigned nlen = zlib[at + 3] | zlib[at + 4] << 8;
    // A LEN of 0x0005 needs an NLEN of 0xFFFA.
    if ((len ^ 0xffff) != nlen) return "NLEN is not the complement of LEN";
    at += 5;
    if (zlib.size() - at < len) return "block longer than the stream";
    raw.insert(raw.end(), zlib.begin() + at, zlib.begin() + at + len);
    at += len;
  }
  if (zlib.size() - at != 4) return "stream does not end with Adler-32";
  if (be32(&zlib[at]) != bytewise_adler32(raw.data(), raw.size())) return "bad Adler-32";
  return nullptr;
}

// Rows of filter None only.
const char* unfilter(const Bytes& raw, Image& image) {
  // One filter byte, then the pixels: width 2 makes rows of 7 bytes. The size check that follows
  // keeps the row slices inside raw.
  const std::size_t row = 1 + 3 * std::size_t(image.width);
  if (raw.size() != row * image.height) return "raw data of the wrong size";
  for (std::size_t y = 0; y < image.height; ++y) {
    if (raw[y * row] != 0) return "filter other than None";
    image.rgb.insert(image.rgb.end(), raw.begin() + y * row + 1, raw.begin() + (y + 1) * row);
  }
  return nullptr;
}

// Returns the first error, or null on success. The order matters: unfilter needs the width and
// height that read_chunks took from IHDR.
const char* decode_png(const Bytes& file, Image& image) {
  Bytes zlib, raw;
  if (const char* error = read_chunks(file, image, zlib)) return error;
  if (const char* error = inflate_stored(zlib, raw)) return error;
  return unfilter(raw, image);
}

void check_checksums(const unsigned char* data, std::size_t size) {
  fuzz_require(png_crc32(data, size) == bytewise_crc32(data, size), "CRC-32 differs from the bytewise one");
  fuzz_require(adler32(data, size) == bytewise_adler32(data, size), "Adler-32 differs from the bytewise one");
  // The split may fall at either end, leaving one part empty: size 3 and a first byte of 7 give 7
  // % 4 = 3. The first part's checksum is then passed in as the start of the second.
  const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
  fuzz_require(png_crc32(data + split, size - split, png_crc32(data, split)) == png_crc32(data, size),
               "continued CRC-32 differs");
  fuzz_require(adler32(data + split, size - split, adler32(data, split)) == adler32(data, size),
               "continued Adler-32 differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Comes before the size test so that inputs of 0 and 1 bytes are checksummed too.
  check_checksums(data, size);
  if (size < 2) return 0;
  // A byte of 0 gives 1, 63 gives 64, and 64 gives 1 again.
  const int width = 1 + data[0] % 64;
  const int height = 1 + data[1] % 64;
  const Bytes pixels(data + 2, data + size);

  const Bytes file = png_file_bytes(width, height, pixels);
  fuzz_require(file.size() == png_file_size(width, height), "file size differs from png_file_size");
  Image image;
  if (const char* error = decode_png(file, image)) fuzz_fail(error);
  fuzz_require(image.width == std::uint32_t(width) && image.height == std::uint32_t(height), "wrong size");
  Bytes want = pixels;
  // Pads missing pixel bytes with 0 and drops those beyond the image, which the writer is expected
  // to do as well.
  want.resize(std::size_t(width) * height * 3, 0);
  fuzz_require(image.rgb == want, "pixels differ after the round trip");
  return 0;
}
