// PNG writer throughput for the default window and the largest geometry, beside the same
// encode done with zlib at level 0 (stored blocks): in memory and written to a file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/png.h"

#if HOPMON_BENCH_ZLIB
#include <zlib.h>
#endif

namespace {

std::vector<unsigned char> image(int width, int height) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
  return rgb;
}

void bytes_processed(benchmark::State& state, int width, int height) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 3);
}

void BM_PngFileBytes(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<unsigned char> rgb = image(width, height);
  for (auto _ : state) {
    std::vector<unsigned char> file = png_file_bytes(width, height, rgb);
    benchmark::DoNotOptimize(file.data());
  }
  bytes_processed(state, width, height);
}

void BM_WritePngRgb(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<unsigned char> rgb = image(width, height);
  const std::string path = "/tmp/hopmon-png-bench-" + std::to_string(getpid()) + ".png";
  std::string error;
  for (auto _ : state) {
    if (!write_png_rgb(path, width, height, rgb, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  std::remove(path.c_str());
  bytes_processed(state, width, height);
}

#if HOPMON_BENCH_ZLIB
void append_be32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void append_zlib_chunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data,
                       std::size_t size) {
  append_be32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  append_be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// The reference: rows with their filter byte, compress2 at level 0, zlib's CRC-32.
std::vector<unsigned char> zlib_png_bytes(int width, int height, const std::vector<unsigned char>& rgb) {
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<unsigned char> raw(static_cast<std::size_t>(height) * (row + 1));
  for (int y = 0; y < height; ++y) {
    raw[y * (row + 1)] = 0;
    std::copy_n(rgb.data() + y * row, row, raw.data() + y * (row + 1) + 1);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 0);
  const unsigned char signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::vector<unsigned char> file(signature, signature + 8);
  file.reserve(packed_size + 64);
  std::vector<unsigned char> header;
  append_be32(header, static_cast<std::uint32_t>(width));
  append_be32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  append_zlib_chunk(file, "IHDR", header.data(), header.size());
  append_zlib_chunk(file, "IDAT", packed.data(), packed_size);
  append_zlib_chunk(file, "IEND", nullptr, 0);
  return file;
}

void BM_ZlibLevel0Bytes(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<unsigned char> rgb = image(width, height);
  for (auto _ : state) {
    std::vector<unsigned char> file = zlib_png_bytes(width, height, rgb);
    benchmark::DoNotOptimize(file.data());
  }
  bytes_processed(state, width, height);
}

void BM_ZlibLevel0File(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<unsigned char> rgb = image(width, height);
  const std::string path = "/tmp/hopmon-png-bench-zlib-" + std::to_string(getpid()) + ".png";
  for (auto _ : state) {
    const std::vector<unsigned char> file = zlib_png_bytes(width, height, rgb);
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (!stream || std::fwrite(file.data(), 1, file.size(), stream) != file.size() || std::fclose(stream) != 0) {
      state.SkipWithError("cannot write the reference file");
      break;
    }
  }
  std::remove(path.c_str());
  bytes_processed(state, width, height);
}
#endif

void BM_Crc32(benchmark::State& state) {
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
