// PNG bytes: signature, IHDR, one IDAT of stored deflate blocks, IEND.
#include "shell/png.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "shell/csv_log.h"

namespace {

constexpr std::size_t block_max = 65535;  // the largest stored deflate block
constexpr std::uint32_t adler_base = 65521;
// the most bytes whose Adler sums cannot overflow 32 bits before the modulo
constexpr std::size_t adler_run = 5552;

// Slicing tables for the reflected CRC-32 (polynomial 0xEDB88320): table[k][b] is the CRC
// of byte b followed by k zero bytes, so eight bytes are folded per step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][b] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xff];
  return t;
}

constexpr CrcTables crc_tables = make_crc_tables();

std::uint32_t load_le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

void put_be32(std::vector<unsigned char>& out, std::uint32_t v) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                  static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  out.insert(out.end(), bytes, bytes + 4);
}

std::size_t raw_size(int width, int height) {
  return static_cast<std::size_t>(std::max(height, 0)) * (1 + 3 * static_cast<std::size_t>(std::max(width, 0)));
}

std::size_t block_count(std::size_t raw) { return raw == 0 ? 1 : (raw + block_max - 1) / block_max; }

// Appends the raw data as stored deflate blocks, opening each block as it fills.
struct StoredBlocks {
  std::vector<unsigned char>& out;
  std::size_t left_total;         // raw bytes still to come
  std::size_t left_in_block = 0;  // room left in the open block
  std::uint32_t adler = 1;

  void open_block() {
    std::size_t len = std::min(left_total, block_max);
    const unsigned char header[5] = {static_cast<unsigned char>(left_total <= block_max ? 1 : 0),
                                     static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
                                     static_cast<unsigned char>(~len), static_cast<unsigned char>(~len >> 8)};
    out.insert(out.end(), header, header + 5);
    left_in_block = len;
  }

  void put(const unsigned char* data, std::size_t size) {
    adler = adler32(data, size, adler);
    while (size > 0) {
      if (left_in_block == 0) open_block();
      std::size_t n = std::min(size, left_in_block);
      out.insert(out.end(), data, data + n);
      data += n;
      size -= n;
      left_in_block -= n;
      left_total -= n;
    }
  }
};

void append_zlib_stream(std::vector<unsigned char>& out, int width, int height,
                        const std::vector<unsigned char>& rgb) {
  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0x01);  // fastest level, no dictionary; 0x7801 is divisible by 31
  std::size_t raw = raw_size(width, height);
  StoredBlocks blocks{out, raw};
  if (raw == 0) blocks.open_block();  // an empty stream still needs its final block
  std::size_t row_bytes = 3 * static_cast<std::size_t>(std::max(width, 0));
  std::vector<unsigned char> padding;
  const unsigned char filter_none = 0;
  for (int y = 0; y < height; ++y) {
    blocks.put(&filter_none, 1);
    std::size_t start = static_cast<std::size_t>(y) * row_bytes;
    std::size_t have = rgb.size() > start ? std::min(row_bytes, rgb.size() - start) : 0;
    if (have > 0) blocks.put(rgb.data() + start, have);
    if (have < row_bytes) {
      padding.assign(row_bytes - have, 0);
      blocks.put(padding.data(), padding.size());
    }
  }
  put_be32(out, blocks.adler);
}

// Appends length, type, the data written by `fill` and the CRC of type and data.
template <typename Fill>
void append_chunk(std::vector<unsigned char>& out, const char* type, std::size_t length, Fill fill) {
  put_be32(out, static_cast<std::uint32_t>(length));
  std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  fill();
  put_be32(out, png_crc32(out.data() + type_at, out.size() - type_at));
}

std::vector<unsigned char> ihdr_data(int width, int height) {
  std::vector<unsigned char> data;
  put_be32(data, static_cast<std::uint32_t>(width));
  put_be32(data, static_cast<std::uint32_t>(height));
  const unsigned char rest[5] = {8, 2, 0, 0, 0};  // depth 8, truecolour, deflate, no filter set, no interlace
  data.insert(data.end(), rest, rest + 5);
  return data;
}

const unsigned char signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

std::uint32_t png_crc32(const unsigned char* data, std::size_t size, std::uint32_t previous) {
  std::uint32_t c = ~previous;
  const auto& t = crc_tables;
  for (; size >= 8; data += 8, size -= 8) {
    std::uint32_t low = load_le32(data) ^ c;
    std::uint32_t high = load_le32(data + 4);
    c = t[7][low & 0xff] ^ t[6][(low >> 8) & 0xff] ^ t[5][(low >> 16) & 0xff] ^ t[4][low >> 24] ^
        t[3][high & 0xff] ^ t[2][(high >> 8) & 0xff] ^ t[1][(high >> 16) & 0xff] ^ t[0][high >> 24];
  }
  for (; size > 0; ++data, --size) c = t[0][(c ^ *data) & 0xff] ^ (c >> 8);
  return ~c;
}

std::uint32_t adler32(const unsigned char* data, std::size_t size, std::uint32_t previous) {
  std::uint32_t s1 = previous & 0xffff;
  std::uint32_t s2 = previous >> 16;
  while (size > 0) {
    std::size_t run = std::min(size, adler_run);
    size -= run;
    for (; run >= 8; run -= 8, data += 8) {
      s1 += data[0]; s2 += s1;
      s1 += data[1]; s2 += s1;
      s1 += data[2]; s2 += s1;
      s1 += data[3]; s2 += s1;
      s1 += data[4]; s2 += s1;
      s1 += data[5]; s2 += s1;
      s1 += data[6]; s2 += s1;
      s1 += data[7]; s2 += s1;
    }
    for (; run > 0; --run, ++data) {
      s1 += *data;
      s2 += s1;
    }
    s1 %= adler_base;
    s2 %= adler_base;
  }
  return s2 << 16 | s1;
}

std::size_t png_file_size(int width, int height) {
  std::size_t raw = raw_size(width, height);
  // signature, IHDR chunk, IEND chunk, IDAT framing, zlib header and Adler-32, block headers
  return 8 + 25 + 12 + 12 + 2 + 4 + raw + 5 * block_count(raw);
}

void write_png_chunk(std::FILE* stream, const char* type, const std::vector<unsigned char>& data) {
  std::vector<unsigned char> bytes;
  bytes.reserve(data.size() + 12);
  append_chunk(bytes, type, data.size(), [&] { bytes.insert(bytes.end(), data.begin(), data.end()); });
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

std::vector<unsigned char> png_file_bytes(int width, int height, const std::vector<unsigned char>& rgb) {
  std::vector<unsigned char> out;
  std::size_t total = png_file_size(width, height);
  out.reserve(total);
  out.insert(out.end(), signature, signature + 8);
  std::vector<unsigned char> ihdr = ihdr_data(width, height);
  append_chunk(out, "IHDR", ihdr.size(), [&] { out.insert(out.end(), ihdr.begin(), ihdr.end()); });
  std::size_t idat_length = total - 8 - 25 - 12 - 12;
  append_chunk(out, "IDAT", idat_length, [&] { append_zlib_stream(out, width, height, rgb); });
  append_chunk(out, "IEND", 0, [] {});
  return out;
}

bool write_png_rgb(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb,
                   std::string& error) {
  make_parent_dirs(path);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write screenshot " + path;
    return false;
  }
  std::vector<unsigned char> bytes = png_file_bytes(width, height, rgb);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return true;
}
