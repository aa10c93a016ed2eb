// Preloaded into Xvfb (LD_PRELOAD), refuses every allocation of $REFUSE_ALLOC_MIN to
// $REFUSE_ALLOC_MAX bytes, as a server short of memory refuses a pixmap of that size (BadAlloc),
// while what is smaller or larger (the screen, requests, replies) is allocated as usual.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

struct Range {
  std::size_t min = 0, max = 0;
};

Range refused_range() {
  Range r;
  // getenv allocates nothing
  if (const char* v = std::getenv("REFUSE_ALLOC_MIN")) r.min = std::strtoull(v, nullptr, 10);
  if (const char* v = std::getenv("REFUSE_ALLOC_MAX")) r.max = std::strtoull(v, nullptr, 10);
  return r;
}

bool refused(std::size_t size) {
  static const Range range = refused_range();
  return size >= range.min && size <= range.max && range.max > 0;
}

}  // namespace

// glibc's own, which dlsym, allocating itself, could not look up from inside malloc
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

extern "C" void* malloc(std::size_t size) {
  if (refused(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

// the server allocates a pixmap with calloc
extern "C" void* calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count <= static_cast<std::size_t>(-1) / size && refused(count * size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}
