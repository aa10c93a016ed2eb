// The delaying proxy: one thread, poll on both sockets, and per direction a queue of chunks
// that may be written once their time has come. Both streams are parsed as the proxy reads them
// (the moment each side sends them): the client's for its window and back buffers, the
// server's (the setup reply, then 32-byte units whose replies carry a length of their own) for
// the replies and the back buffers' NoExpose events.
#include "bench/delay_proxy.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <vector>

#include "shell/byte_order.h"

namespace {

// A limited direction carries packets of at most this size, so that a large read does not
// arrive whole only after the time that its last byte needs.
constexpr std::size_t packet_bytes = 4096;

struct Chunk {
  std::int64_t due_ns = 0;
  std::vector<unsigned char> bytes;
};

// One direction of the link: what is on its way, and when the link is free for the next chunk.
struct Lane {
  std::deque<Chunk> queue;
  std::int64_t free_ns = 0;
};

unsigned card16(const unsigned char* m) { return static_cast<unsigned>(m[0] | m[1] << 8); }

// What the client sends, request by request (little-endian clients only, as Xlib on x86): only
// enough to know its first window and the pixmaps made of that window's size, its back buffers.
// The body of a request is passed over without being kept.
struct ClientStream {
  bool setup_done = false;
  std::size_t skip = 0;             // bytes of the current message still to pass over
  std::vector<unsigned char> head;  // the start of the next message, until it can be read
  std::uint32_t window = 0;
  unsigned width = 0, height = 0;
  std::vector<std::uint32_t> back_buffers;

  // How many bytes of the head the message needs to be read, and its whole size once known.
  void measure(std::size_t& need, std::size_t& size) const {
    const unsigned char* m = head.data();
    if (!setup_done) {
      need = 12;
      if (head.size() >= need) size = 12 + (card16(m + 6) + 3) / 4 * 4 + (card16(m + 8) + 3) / 4 * 4;
      return;
    }
    need = 4;
    if (head.size() < need) return;
    const unsigned units = card16(m + 2);
    if (units == 0) {  // a big request: its length follows
      need = 8;
      if (head.size() >= need) size = 4 * static_cast<std::size_t>(load_le32(m + 4));
      return;
    }
    size = 4 * static_cast<std::size_t>(units);
    need = std::min<std::size_t>(size, m[0] == 1 ? 20 : m[0] == 53 ? 16 : 4);
  }

  void read(const unsigned char* m, std::size_t n) {
    if (!setup_done || card16(m + 2) == 0) return;
    if (m[0] == 1 && n >= 20 && window == 0) {  // CreateWindow
      window = load_le32(m + 4);
      width = card16(m + 16);
      height = card16(m + 18);
    }
    if (m[0] == 53 && n >= 16 && window != 0 && load_le32(m + 8) == window && card16(m + 12) == width &&
        card16(m + 14) == height)  // CreatePixmap
      back_buffers.push_back(load_le32(m + 4));
  }

  void feed(const unsigned char* p, std::size_t n) {
    while (n > 0) {
      if (skip > 0) {
        const std::size_t k = std::min(skip, n);
        skip -= k;
        p += k;
        n -= k;
        continue;
      }
      head.push_back(*p++);
      --n;
      std::size_t need = 0, size = 0;
      measure(need, size);
      if (head.size() < need) continue;
      read(head.data(), head.size());
      skip = std::max(size, head.size()) - head.size();
      head.clear();
      setup_done = true;
    }
  }

  bool is_back_buffer(std::uint32_t drawable) const {
    return std::find(back_buffers.begin(), back_buffers.end(), drawable) != back_buffers.end();
  }
};

// What the server sends, message by message (little-endian clients only, as Xlib on x86).
struct ServerStream {
  bool setup_done = false;
  std::int64_t consumed = 0;  // bytes of the messages already parsed and dropped
  std::vector<unsigned char> pending;
  void feed(const unsigned char* p, std::size_t n, const ClientStream& client, DelayProxy& proxy) {
    proxy.to_client_bytes += static_cast<std::int64_t>(n);
    pending.insert(pending.end(), p, p + n);
    std::size_t at = 0;
    for (;;) {
      const std::size_t left = pending.size() - at;
      const unsigned char* m = pending.data() + at;
      std::size_t size = 0;
      if (!setup_done) {
        if (left < 8) break;
        size = 8 + 4 * static_cast<std::size_t>(m[6] | m[7] << 8);
      } else {
        if (left < 32) break;
        const unsigned type = m[0] & 0x7f;
        const std::size_t extra = static_cast<std::size_t>(m[4]) | static_cast<std::size_t>(m[5]) << 8 |
                                  static_cast<std::size_t>(m[6]) << 16 | static_cast<std::size_t>(m[7]) << 24;
        size = type == 1 || type == 35 ? 32 + 4 * extra : 32;
        if (left >= size) {
          if (type == 0 || type == 1) ++proxy.replies;
          if (type == 14 && client.is_back_buffer(load_le32(m + 4)) && proxy.no_exposes++ == 0) {
            proxy.to_server_at_first_no_expose = proxy.to_server_bytes.load();
            proxy.to_client_at_first_no_expose = consumed + static_cast<std::int64_t>(at + size);
            proxy.first_no_expose_ns = steady_ns();
          }
        }
      }
      if (left < size) break;
      setup_done = true;
      at += size;
    }
    consumed += static_cast<std::int64_t>(at);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
  }
};

// The server's abstract socket first (Linux): unlike the file beside it, no other server's exit
// can remove it; then the file.
int connect_unix(const std::string& path) {
  for (const bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::strncpy(address.sun_path + offset, path.c_str(), sizeof address.sun_path - 1 - offset);
    const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), abstract ? size : sizeof address) == 0) return fd;
    close(fd);
  }
  return -1;
}

bool write_all(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Puts n bytes read now on their way: after the chunks before them, for the time the rate
// needs (packet by packet), then the delay.
void carry(Lane& lane, const unsigned char* p, std::size_t n, std::int64_t delay_ns, std::int64_t rate) {
  const std::int64_t now = steady_ns();
  while (n > 0) {
    const std::size_t size = rate > 0 ? std::min(n, packet_bytes) : n;
    const std::int64_t busy_ns = rate > 0 ? static_cast<std::int64_t>(size) * 1'000'000'000 / rate : 0;
    lane.free_ns = std::max(now, lane.free_ns) + busy_ns;
    lane.queue.push_back({lane.free_ns + delay_ns, std::vector<unsigned char>(p, p + size)});
    p += size;
    n -= size;
  }
}

void forward(DelayProxy& proxy, int client, int server) {
  const std::int64_t delay_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(proxy.delay).count();
  const std::int64_t rate = proxy.bytes_per_second;
  Lane to_server, to_client;
  ClientStream requests;
  ServerStream stream;
  std::vector<unsigned char> buffer(65536);
  // reads what `from` has onto `lane`; false when it closed
  auto take = [&](int from, Lane& lane) {
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n <= 0) return false;
    if (&lane == &to_client)
      stream.feed(buffer.data(), static_cast<std::size_t>(n), requests, proxy);
    else
      requests.feed(buffer.data(), static_cast<std::size_t>(n));
    carry(lane, buffer.data(), static_cast<std::size_t>(n), delay_ns, rate);
    return true;
  };
  int one = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  while (!proxy.stop) {
    // deliver what is due
    const std::int64_t now = steady_ns();
    while (!to_server.queue.empty() && to_server.queue.front().due_ns <= now) {
      const Chunk& c = to_server.queue.front();
      if (!write_all(server, c.bytes.data(), c.bytes.size())) return;
      proxy.to_server_bytes += static_cast<std::int64_t>(c.bytes.size());
      proxy.last_to_server_ns = steady_ns();
      to_server.queue.pop_front();
    }
    while (!to_client.queue.empty() && to_client.queue.front().due_ns <= now) {
      const Chunk& c = to_client.queue.front();
      if (!write_all(client, c.bytes.data(), c.bytes.size())) return;
      to_client.queue.pop_front();
    }
    std::int64_t next = now + 50'000'000;
    if (!to_server.queue.empty()) next = std::min(next, to_server.queue.front().due_ns);
    if (!to_client.queue.empty()) next = std::min(next, to_client.queue.front().due_ns);
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    const int wait_ms = static_cast<int>(std::max<std::int64_t>(0, (next - now + 999'999) / 1'000'000));
    if (poll(fds, 2, wait_ms) < 0) continue;
    if ((fds[0].revents & (POLLIN | POLLHUP)) && !take(client, to_server)) return;
    if ((fds[1].revents & (POLLIN | POLLHUP)) && !take(server, to_client)) return;
  }
}

}  // namespace

std::int64_t steady_ns() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

bool open_delay_proxy(DelayProxy& proxy, int x_server_number, std::chrono::microseconds delay,
                      std::int64_t bytes_per_second) {
  proxy.server_socket = "/tmp/.X11-unix/X" + std::to_string(x_server_number);
  proxy.delay = delay;
  proxy.bytes_per_second = bytes_per_second;
  for (int number = 100; number < 400; ++number) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0) {
      proxy.listen_fd = fd;
      proxy.display_number = number;
      return true;
    }
    close(fd);
  }
  return false;
}

void run_delay_proxy(DelayProxy& proxy) {
  proxy.thread = std::thread([&proxy] {
    pollfd listening{proxy.listen_fd, POLLIN, 0};
    while (!proxy.stop && poll(&listening, 1, 50) <= 0) {
    }
    if (proxy.stop) return;
    const int client = accept(proxy.listen_fd, nullptr, nullptr);
    const int server = connect_unix(proxy.server_socket);
    if (client >= 0 && server >= 0) forward(proxy, client, server);
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  });
}

void stop_delay_proxy(DelayProxy& proxy) {
  proxy.stop = true;
  if (proxy.thread.joinable()) proxy.thread.join();
  if (proxy.listen_fd >= 0) close(proxy.listen_fd);
  proxy.listen_fd = -1;
}
