// PNG bytes: signature, IHDR, one IDAT of stored deflate blocks, IEND. The bytes are produced
// once, row by row, into a sink (memory or a buffered file), with both checksums computed on
// each piece while it is hot in the cache; a file is never held in memory whole.
#include "shell/png.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unistd.h>

#include "shell/byte_order.h"
#include "shell/output_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PNG_CRC_CLMUL 1
#endif

namespace {

constexpr std::size_t block_max = 65535;  // the largest stored deflate block
constexpr std::uint32_t adler_base = 65521;
// the most bytes whose Adler sums cannot overflow 32 bits before the modulo (347 * 16)
constexpr std::size_t adler_run = 5552;
constexpr std::size_t file_buffer_bytes = 1 << 20;

// Slicing tables for the reflected CRC-32 (polynomial 0xEDB88320): table[k][b] is the CRC
// of byte b followed by k zero bytes, so sixteen bytes are folded per step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][b] = c;
  }
  for (std::size_t k = 1; k < t.size(); ++k)
    for (std::size_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xff];
  return t;
}

constexpr CrcTables crc_tables = make_crc_tables();

// Folds one 32-bit word into the CRC through the four tables starting at `k`.
std::uint32_t fold(std::uint32_t word, std::size_t k) {
  const auto& t = crc_tables;
  return t[k + 3][word & 0xff] ^ t[k + 2][(word >> 8) & 0xff] ^ t[k + 1][(word >> 16) & 0xff] ^
         t[k][word >> 24];
}

// Adds `blocks` runs of 16 bytes to the sums; blocks * 16 <= adler_run.
void adler_blocks(const unsigned char* data, std::size_t blocks, std::uint32_t& s1, std::uint32_t& s2) {
#if defined(__SSE2__)
  // per block: s2 += 16 * s1 + sum of (16 - i) * byte i, s1 += sum of the bytes
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights_first = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weights_last = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  __m128i sums = zero, prefix = zero, weighted = zero;
  for (std::size_t i = 0; i < blocks; ++i, data += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    prefix = _mm_add_epi32(prefix, sums);
    sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weights_first));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weights_last));
  }
  auto total = [](__m128i v) {
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return std::uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
  };
  const std::uint64_t new_s2 = s2 + 16 * blocks * std::uint64_t(s1) + 16 * total(prefix) + total(weighted);
  s1 = static_cast<std::uint32_t>((s1 + total(sums)) % adler_base);
  s2 = static_cast<std::uint32_t>(new_s2 % adler_base);
#else
  for (std::size_t n = blocks * 16; n > 0; --n, ++data) {
    s1 += *data;
    s2 += s1;
  }
  s1 %= adler_base;
  s2 %= adler_base;
#endif
}

struct VectorSink {
  std::vector<unsigned char>& out;
  void put(const unsigned char* data, std::size_t size) { out.insert(out.end(), data, data + size); }
};

struct FileSink {
  std::FILE* file;
  void put(const unsigned char* data, std::size_t size) {
    if (size > 0) std::fwrite(data, 1, size, file);
  }
};

// One chunk: length, then type and data under the running CRC, then the CRC.
template <typename Sink>
struct ChunkWriter {
  Sink& sink;
  std::uint32_t crc = 0;

  static void be32(unsigned char* out, std::uint32_t v) {
    out[0] = static_cast<unsigned char>(v >> 24);
    out[1] = static_cast<unsigned char>(v >> 16);
    out[2] = static_cast<unsigned char>(v >> 8);
    out[3] = static_cast<unsigned char>(v);
  }
  void begin(std::size_t length, const char* type) {
    unsigned char head[4];
    be32(head, static_cast<std::uint32_t>(length));
    sink.put(head, 4);
    crc = 0;
    put(reinterpret_cast<const unsigned char*>(type), 4);
  }
  void put(const unsigned char* data, std::size_t size) {
    crc = png_crc32(data, size, crc);
    sink.put(data, size);
  }
  void put_be32(std::uint32_t v) {
    unsigned char bytes[4];
    be32(bytes, v);
    put(bytes, 4);
  }
  void end() {
    unsigned char tail[4];
    be32(tail, crc);
    sink.put(tail, 4);
  }
};

std::size_t raw_size(int width, int height) {
  return static_cast<std::size_t>(std::max(height, 0)) * (1 + 3 * static_cast<std::size_t>(std::max(width, 0)));
}

std::size_t block_count(std::size_t raw) { return raw == 0 ? 1 : (raw + block_max - 1) / block_max; }

std::size_t idat_length(std::size_t raw) { return 2 + raw + 5 * block_count(raw) + 4; }

// The raw data as stored deflate blocks, each opened as the previous one fills.
template <typename Sink>
struct StoredBlocks {
  ChunkWriter<Sink>& chunk;
  std::size_t left_total;         // raw bytes still to come
  std::size_t left_in_block = 0;  // room left in the open block
  std::uint32_t adler = 1;

  void open_block() {
    std::size_t len = std::min(left_total, block_max);
    const unsigned char header[5] = {static_cast<unsigned char>(left_total <= block_max ? 1 : 0),
                                     static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
                                     static_cast<unsigned char>(~len), static_cast<unsigned char>(~len >> 8)};
    chunk.put(header, 5);
    left_in_block = len;
  }
  void put(const unsigned char* data, std::size_t size) {
    adler = adler32(data, size, adler);
    while (size > 0) {
      if (left_in_block == 0) open_block();
      std::size_t n = std::min(size, left_in_block);
      chunk.put(data, n);
      data += n;
      size -= n;
      left_in_block -= n;
      left_total -= n;
    }
  }
};

const unsigned char signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

template <typename Sink>
void emit_png(Sink& sink, int width, int height, const std::vector<unsigned char>& rgb) {
  sink.put(signature, 8);
  ChunkWriter<Sink> chunk{sink};
  chunk.begin(13, "IHDR");
  chunk.put_be32(static_cast<std::uint32_t>(width));
  chunk.put_be32(static_cast<std::uint32_t>(height));
  const unsigned char format[5] = {8, 2, 0, 0, 0};  // depth 8, truecolour, deflate, filter set 0, no interlace
  chunk.put(format, 5);
  chunk.end();

  const std::size_t raw = raw_size(width, height);
  chunk.begin(idat_length(raw), "IDAT");
  const unsigned char zlib_header[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest; divisible by 31
  chunk.put(zlib_header, 2);
  StoredBlocks<Sink> blocks{chunk, raw};
  if (raw == 0) blocks.open_block();  // an empty stream still needs its final block
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(std::max(width, 0));
  const unsigned char filter_none = 0;
  std::vector<unsigned char> padding;
  for (int y = 0; y < height; ++y) {
    blocks.put(&filter_none, 1);
    const std::size_t start = static_cast<std::size_t>(y) * row_bytes;
    const std::size_t have = rgb.size() > start ? std::min(row_bytes, rgb.size() - start) : 0;
    if (have > 0) blocks.put(rgb.data() + start, have);
    if (have < row_bytes) {
      padding.assign(row_bytes - have, 0);
      blocks.put(padding.data(), padding.size());
    }
  }
  chunk.put_be32(blocks.adler);
  chunk.end();

  chunk.begin(0, "IEND");
  chunk.end();
}

#if PNG_CRC_CLMUL
// Carry-less multiply folding (Intel, "Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ"), constants for the reflected polynomial 0xEDB88320: four 128-bit lanes folded 64
// bytes per step, then into one lane, 16 bytes per step, then 128 -> 64 -> 32 bits by Barrett
// reduction. `c` is the running value before its final inversion; `size` is at least 64 and a
// multiple of 16.
#define PNG_CLMUL_TARGET __attribute__((target("pclmul,sse2")))

inline __m128i load16(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// x times the two constants of k, lane by lane, added to the next 16 bytes
PNG_CLMUL_TARGET inline __m128i fold_lane(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

PNG_CLMUL_TARGET std::uint32_t crc_clmul(std::uint32_t c, const unsigned char* data, std::size_t size) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly_mu = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

  __m128i x1 = _mm_xor_si128(load16(data), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = load16(data + 16), x3 = load16(data + 32), x4 = load16(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; data += 64, size -= 64) {
    x1 = fold_lane(x1, k1k2, load16(data));
    x2 = fold_lane(x2, k1k2, load16(data + 16));
    x3 = fold_lane(x3, k1k2, load16(data + 32));
    x4 = fold_lane(x4, k1k2, load16(data + 48));
  }
  x1 = fold_lane(fold_lane(fold_lane(x1, k3k4, x2), k3k4, x3), k3k4, x4);
  for (; size >= 16; data += 16, size -= 16) x1 = fold_lane(x1, k3k4, load16(data));

  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly_mu, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly_mu, 0x00);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x1, t), 4)));
}

bool have_clmul() {
  static const bool yes = __builtin_cpu_supports("pclmul");
  return yes;
}
#endif

}  // namespace

std::uint32_t png_crc32(const unsigned char* data, std::size_t size, std::uint32_t previous) {
  std::uint32_t c = ~previous;
#if PNG_CRC_CLMUL
  if (size >= 64 && have_clmul()) {
    const std::size_t folded = size & ~std::size_t{15};
    c = crc_clmul(c, data, folded);
    data += folded;
    size -= folded;
  }
#endif
  for (; size >= 16; data += 16, size -= 16)
    c = fold(load_le32(data) ^ c, 12) ^ fold(load_le32(data + 4), 8) ^ fold(load_le32(data + 8), 4) ^
        fold(load_le32(data + 12), 0);
  for (; size > 0; ++data, --size) c = crc_tables[0][(c ^ *data) & 0xff] ^ (c >> 8);
  return ~c;
}

std::uint32_t adler32(const unsigned char* data, std::size_t size, std::uint32_t previous) {
  std::uint32_t s1 = previous & 0xffff;
  std::uint32_t s2 = previous >> 16;
  while (size > 0) {
    std::size_t run = std::min(size, adler_run);
    size -= run;
    adler_blocks(data, run / 16, s1, s2);
    data += run - run % 16;
    for (std::size_t n = run % 16; n > 0; --n, ++data) {
      s1 += *data;
      s2 += s1;
    }
    s1 %= adler_base;
    s2 %= adler_base;
  }
  return s2 << 16 | s1;
}

std::size_t png_file_size(int width, int height) {
  // signature, IHDR chunk, IDAT framing, IEND chunk
  return 8 + 25 + 12 + idat_length(raw_size(width, height)) + 12;
}

void write_png_chunk(std::FILE* stream, const char* type, const std::vector<unsigned char>& data) {
  FileSink sink{stream};
  ChunkWriter<FileSink> chunk{sink};
  chunk.begin(data.size(), type);
  chunk.put(data.data(), data.size());
  chunk.end();
}

std::vector<unsigned char> png_file_bytes(int width, int height, const std::vector<unsigned char>& rgb) {
  std::vector<unsigned char> out;
  out.reserve(png_file_size(width, height));
  VectorSink sink{out};
  emit_png(sink, width, height, rgb);
  return out;
}

bool write_png_rgb(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb,
                   std::string& error) {
  make_parent_dirs(path);
  if (is_fifo_or_socket(path)) {
    error = "cannot write screenshot " + path + ": is a FIFO or socket";
    return false;
  }
  // written beside the path and renamed over it when complete: a full disk must neither pass
  // for a saved screenshot nor ruin the file that was there
  Replacement file;
  if (!open_replacement(path, file)) {
    error = "cannot write screenshot " + path;
    return false;
  }
  // our own buffer: given none, glibc keeps its 4 KiB one whatever size is asked for
  const std::unique_ptr<char[]> buffer(new char[file_buffer_bytes]);
  std::setvbuf(file.stream, buffer.get(), _IOFBF, file_buffer_bytes);
  FileSink sink{file.stream};
  emit_png(sink, width, height, rgb);
  if (!finish_replacement(file)) {
    error = "cannot write screenshot " + path;
    return false;
  }
  return true;
}
