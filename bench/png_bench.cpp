// PNG writer throughput for the default window and the largest geometry, beside the same
// encode done with zlib at level 0 (stored blocks): in memory and written to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/png.h"

#if HOPMON_BENCH_ZLIB
#include <zlib.h>
#endif

namespace {

// Fills a width x height RGB buffer with a fixed pattern, so that each run encodes the same bytes.
// The value steps by 7 and wraps at 256, and the shift moves the pattern on by one every 512
// bytes: byte 1 is 7, byte 37 is 3 (259 - 256), byte 512 is 1.
std::vector<unsigned char> image(int width, int height) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
  return rgb;
}

void bytes_processed(benchmark::State& state, int width, int height) {
  // Throughput counts raw pixel bytes, not the size of the file, so the encoders compare directly:
  // 960 x 680 is 1,958,400 bytes per iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 3);
}

// The whole file built in memory by `encode` (ours or the zlib reference).
template <typename Encode>
void encode_in_memory(benchmark::State& state, Encode encode) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<unsigned char> rgb = image(width, height);
  for (auto _ : state) {
    // The vector is built and freed inside the loop, so its allocation is part of the time
    // measured.
    std::vector<unsigned char> file = encode(width, height, rgb);
    benchmark::DoNotOptimize(file.data());
  }
  bytes_processed(state, width, height);
}

void BM_PngFileBytes(benchmark::State& state) { encode_in_memory(state, png_file_bytes); }

void BM_WritePngRgb(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<unsigned char> rgb = image(width, height);
  const std::string path = "/tmp/hopmon-png-bench-" + std::to_string(getpid()) + ".png";
  std::string error;
  for (auto _ : state) {
    if (!write_png_rgb(path, width, height, rgb, error)) {
      state.SkipWithError(error.c_str());
      // SkipWithError only marks the run as failed; the break is what leaves the loop, and the
      // file is still removed below.
      break;
    }
  }
  std::remove(path.c_str());
  bytes_processed(state, width, height);
}

#if HOPMON_BENCH_ZLIB
void append_be32(std::vector<unsigned char>& out, std::uint32_t value) {
  // Most significant byte first, as PNG stores integers: 960 becomes 0, 0, 3, 192.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void put_be32(unsigned char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// Closes the chunk whose length field starts at `start`: its length, then zlib's CRC-32.
void end_zlib_chunk(std::vector<unsigned char>& file, std::size_t start) {
  // The 8 bytes taken off are the length and type fields, which PNG leaves out of the length. For
  // IHDR, 29 bytes so far with start at 8 give 13.
  const std::size_t size = file.size() - start - 8;
  put_be32(file.data() + start, static_cast<std::uint32_t>(size));
  // The CRC covers type and data but not the length, hence start + 4 and size + 4.
  append_be32(file, static_cast<std::uint32_t>(crc32(0, file.data() + start + 4, static_cast<uInt>(size + 4))));
}

std::size_t begin_zlib_chunk(std::vector<unsigned char>& file, const char* type) {
  const std::size_t start = file.size();
  // Four zeros hold the place of the length, which end_zlib_chunk fills in once the data is there.
  // The chunk is passed on as an offset because growing the vector may move its bytes.
  file.insert(file.end(), 4, 0);
  file.insert(file.end(), type, type + 4);
  return start;
}

// The reference, zlib at its best for stored blocks: each row and its filter byte streamed
// through deflate at level 0 straight into the file's IDAT, zlib's CRC-32 over each chunk.
std::vector<unsigned char> zlib_png_bytes(int width, int height, const std::vector<unsigned char>& rgb) {
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  z_stream stream{};
  deflateInit(&stream, 0);
  // The bound counts one filter byte per row: 680 rows of 2,881 bytes for the default window.
  const uLong bound = deflateBound(&stream, static_cast<uLong>(height * (row + 1)));
  const unsigned char signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::vector<unsigned char> file(signature, signature + 8);
  // Signature, IHDR, IEND and the IDAT framing take 57 bytes, so 64 spare ones avoid a
  // reallocation.
  file.reserve(bound + 64);
  std::size_t start = begin_zlib_chunk(file, "IHDR");
  append_be32(file, static_cast<std::uint32_t>(width));
  append_be32(file, static_cast<std::uint32_t>(height));
  // Bit depth 8, colour type 2 (RGB), then the standard compression and filter methods and no
  // interlace.
  file.insert(file.end(), {8, 2, 0, 0, 0});
  end_zlib_chunk(file, start);

  start = begin_zlib_chunk(file, "IDAT");
  const std::size_t data = file.size();
  file.resize(data + bound);
  stream.next_out = file.data() + data;
  stream.avail_out = static_cast<uInt>(bound);
  unsigned char filter = 0;
  for (int y = 0; y < height; ++y) {
    // Set again for each row, since deflate moves next_in past what it has read. Filter 0 leaves
    // the row's bytes as they are.
    stream.next_in = &filter;
    stream.avail_in = 1;
    deflate(&stream, Z_NO_FLUSH);
    stream.next_in = const_cast<unsigned char*>(rgb.data() + y * row);
    stream.avail_in = static_cast<uInt>(row);
    // Only the last row finishes the stream, which also writes zlib's closing Adler-32.
    deflate(&stream, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
  }
  // Cuts the unused part of the bound, so that the chunk length counts only bytes deflate wrote.
  file.resize(data + stream.total_out);
  deflateEnd(&stream);
  end_zlib_chunk(file, start);
  end_zlib_chunk(file, begin_zlib_chunk(file, "IEND"));
  return file;
}

void BM_ZlibLevel0Bytes(benchmark::State& state) { encode_in_memory(state, zlib_png_bytes); }

void BM_ZlibLevel0File(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<unsigned char> rgb = image(width, height);
  const std::string path = "/tmp/hopmon-png-bench-zlib-" + std::to_string(getpid()) + ".png";
  for (auto _ : state) {
    const std::vector<unsigned char> file = zlib_png_bytes(width, height, rgb);
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    const bool written = stream && std::fwrite(file.data(), 1, file.size(), stream) == file.size();
    // The order matters: an opened stream is closed even after a short write, and a failed close
    // counts as an error because it flushes buffered data.
    if (!stream || std::fclose(stream) != 0 || !written) {
      state.SkipWithError("cannot write the reference file");
      break;
    }
  }
  std::remove(path.c_str());
  bytes_processed(state, width, height);
}
#endif

void BM_Crc32(benchmark::State& state) {
  // 1024 x 1024 pixels make 3 MiB of input.
  const std::vector<unsigned char> data = image(1024, 1024);
  for (auto _ : state) benchmark::DoNotOptimize(png_crc32(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * data.size());
}

void BM_Adler32(benchmark::State& state) {
  const std::vector<unsigned char> data = image(1024, 1024);
  for (auto _ : state) benchmark::DoNotOptimize(adler32(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * data.size());
}

}  // namespace

BENCHMARK(BM_PngFileBytes)->Args({960, 680})->Args({7680, 4320})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePngRgb)->Args({960, 680})->Args({7680, 4320})->Unit(benchmark::kMillisecond);
#if HOPMON_BENCH_ZLIB
BENCHMARK(BM_ZlibLevel0Bytes)->Args({960, 680})->Args({7680, 4320})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel0File)->Args({960, 680})->Args({7680, 4320})->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Crc32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Adler32)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
