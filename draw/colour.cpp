// Colours: pixel values for RGB triplets, allocated once per display, screen and colour.
#include "draw/colour.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <tuple>

#include "shell/display_close.h"

namespace {

// Starts as unread, so the environment is consulted on the first no_cache() call and the answer is
// kept until reset_no_cache().
enum class NoCache { unread, off, on };

struct ColourKey {
  // The connection's address held as an integer, used only for comparing and never turned back
  // into a pointer.
  std::uintptr_t display;
  int screen;
  unsigned long packed;

  bool operator<(const ColourKey& other) const {
    return std::tie(display, screen, packed) < std::tie(other.display, other.screen, other.packed);
  }
};

struct ColourCache {
  std::map<ColourKey, unsigned long> pixels;
  // Counts requests, not entries: failed and uncached ones add to it, and forgetting a display's
  // pixels does not lower it.
  std::size_t alloc_count = 0;
};

NoCache no_cache_state = NoCache::unread;
ColourCache colour_cache;

// The pixels went with the connection; a display opened later at the same address asks afresh.
void forget_colours(Display* display) {
  const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(display);
  auto& pixels = colour_cache.pixels;
  // erase() returns the entry after the removed one, so the loop advances exactly once either way.
  for (auto it = pixels.begin(); it != pixels.end();)
    it = it->first.display == key ? pixels.erase(it) : std::next(it);
}

}  // namespace

bool no_cache() {
  if (no_cache_state == NoCache::unread) {
    const char* value = std::getenv("PANELKIT_NO_CACHE");
    // Unset, empty or any other spelling, such as "ON" or "true", leaves the caches on.
    const bool on = value && (std::strcmp(value, "1") == 0 || std::strcmp(value, "on") == 0);
    no_cache_state = on ? NoCache::on : NoCache::off;
  }
  return no_cache_state == NoCache::on;
}

void reset_no_cache() { no_cache_state = NoCache::unread; }

unsigned long alloc_rgb(Display* display, int screen, int red, int green, int blue) {
  // Masking comes before the key is built, so 256 shares the entry of 0, and -1 that of 255.
  const Rgb colour{red & 0xff, green & 0xff, blue & 0xff};
  const ColourKey key{reinterpret_cast<std::uintptr_t>(display), screen, packed_rgb(colour)};
  const bool cached = !no_cache();
  if (cached) {
    auto found = colour_cache.pixels.find(key);
    if (found != colour_cache.pixels.end()) return found->second;
  }

  XColor request{};
  // XColor channels are 16 bits wide, so the 8-bit value goes in the high byte: 0x80 becomes
  // 0x8000.
  request.red = static_cast<unsigned short>(colour.red << 8);
  request.green = static_cast<unsigned short>(colour.green << 8);
  request.blue = static_cast<unsigned short>(colour.blue << 8);
  request.flags = DoRed | DoGreen | DoBlue;
  ++colour_cache.alloc_count;
  // a failure is not stored, so the next request for the colour asks the server again
  if (!XAllocColor(display, DefaultColormap(display, screen), &request))
    return BlackPixel(display, screen);
  if (cached) {
    // Only stored pixels can outlive their connection, so an uncached request registers nothing.
    forget_on_close(display, forget_colours);
    colour_cache.pixels[key] = request.pixel;
  }
  return request.pixel;
}

unsigned long alloc_rgb(Display* display, int screen, const Rgb& colour) {
  return alloc_rgb(display, screen, colour.red, colour.green, colour.blue);
}

std::size_t colour_cache_size() { return colour_cache.pixels.size(); }
std::size_t colour_alloc_count() { return colour_cache.alloc_count; }
