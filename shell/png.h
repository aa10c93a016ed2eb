// A self-contained PNG writer: truecolour RGB, filter None, one IDAT holding a zlib stream of
// stored (uncompressed) deflate blocks, checksums computed here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Checksums, zlib style: pass the previous result to continue over more bytes
std::uint32_t png_crc32(const unsigned char* data, std::size_t size, std::uint32_t previous = 0);
std::uint32_t adler32(const unsigned char* data, std::size_t size, std::uint32_t previous = 1);

// File bytes; `rgb` holds width * height * 3 bytes, rows top to bottom (missing bytes read as 0)
std::size_t png_file_size(int width, int height);
void write_png_chunk(std::FILE* stream, const char* type, const std::vector<unsigned char>& data);
std::vector<unsigned char> png_file_bytes(int width, int height, const std::vector<unsigned char>& rgb);

// True when written; on false `error` holds the message. Missing directories are created.
bool write_png_rgb(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb,
                   std::string& error);
