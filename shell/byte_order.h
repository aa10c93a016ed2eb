// Reading integers stored in a fixed byte order, whatever the host's.
#pragma once
#include <cstdint>

// The 32-bit little-endian word at p (p[0] the lowest byte).
inline std::uint32_t load_le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
