// Preloaded into Xvfb (LD_PRELOAD), makes the server refuse pixmaps on demand, as a server short
// of memory does: while the file named by PIXMAPS_REFUSED_FILE exists, every pixmap of at least
// as many bytes as the decimal number in the file (none, or 0: every pixmap) fails to allocate,
// and its XCreatePixmap is answered with BadAlloc. Everything else the server allocates, and
// every pixmap while the file is absent, is allocated as usual.
//
// The server's calls to its own functions cannot be interposed, but AllocatePixmap takes the
// pixmap's memory from the C library: an allocation whose caller lies inside AllocatePixmap
// (found through the server's dynamic symbol table) is the pixmap's.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace {

std::uintptr_t allocate_begin = 0, allocate_end = 0;
const char* control_file = nullptr;

__attribute__((constructor)) void find_allocate_pixmap() {
  control_file = std::getenv("PIXMAPS_REFUSED_FILE");
  void* address = dlsym(RTLD_DEFAULT, "AllocatePixmap");
  Dl_info info;
  void* entry = nullptr;
  if (!address || !dladdr1(address, &info, &entry, RTLD_DL_SYMENT) || !entry) return;
  const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
  allocate_begin = reinterpret_cast<std::uintptr_t>(address);
  allocate_end = allocate_begin + symbol->st_size;
}

// The least size refused, or -1 while the control file is absent.
long refused_from() {
  const int fd = control_file ? open(control_file, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) return -1;
  char text[32];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  long least = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) least = least * 10 + (text[i] - '0');
  return least;
}

bool refused(const void* caller, std::size_t size) {
  const auto at = reinterpret_cast<std::uintptr_t>(caller);
  if (at < allocate_begin || at >= allocate_end) return false;
  const long least = refused_from();
  return least >= 0 && size >= static_cast<std::size_t>(least);
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (refused(__builtin_return_address(0), size)) return nullptr;
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  if (refused(__builtin_return_address(0), count * size)) return nullptr;
  return __libc_calloc(count, size);
}
