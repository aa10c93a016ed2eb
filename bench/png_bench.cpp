// PNG writer throughput for the default window and the largest geometry.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/png.h"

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
BENCHMARK(BM_Crc32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Adler32)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
