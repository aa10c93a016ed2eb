// An X connection passed through a loopback TCP proxy that makes it a remote display's: each
// direction holds what it carries back by a fixed time and, when a rate is set, carries it at
// that many bytes per second (a chunk of n bytes keeps its direction busy for n / rate seconds,
// later chunks queue behind it, then the delay follows). It counts the bytes each way and, in
// what the server sends, the replies and errors (each one a request the client waited for) and
// the NoExpose events of copies into the back buffer (a pixmap of the client's first window and
// of its size: one copy per frame in the render modes that keep one).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

struct DelayProxy {
  int listen_fd = -1;
  int display_number = -1;      // clients connect to 127.0.0.1:display_number
  std::string server_socket;    // the X server's unix socket
  std::chrono::microseconds delay{0};
  std::int64_t bytes_per_second = 0;  // each way; 0: as fast as loopback carries it
  std::atomic<long> replies{0};
  std::atomic<long> no_exposes{0};
  std::atomic<std::int64_t> last_to_server_ns{0};  // steady clock, when bytes last reached the server
  std::atomic<std::int64_t> to_server_bytes{0};    // delivered to the server
  std::atomic<std::int64_t> to_client_bytes{0};    // sent by the server (counted as it sends them)
  // When the server sent the first NoExpose, and the two byte counts at that moment (the
  // server's up to the end of that event).
  std::atomic<std::int64_t> first_no_expose_ns{0};
  std::atomic<std::int64_t> to_server_at_first_no_expose{0};
  std::atomic<std::int64_t> to_client_at_first_no_expose{0};
  std::atomic<bool> stop{false};
  std::thread thread;
};

// Binds 127.0.0.1 on the first free X port from 6100; false when none is free. Call before
// forking the client, so that it may connect before the proxy runs.
bool open_delay_proxy(DelayProxy& proxy, int x_server_number, std::chrono::microseconds delay,
                      std::int64_t bytes_per_second = 0);
// Forwards one client connection on a thread of its own, until stop_delay_proxy.
void run_delay_proxy(DelayProxy& proxy);
void stop_delay_proxy(DelayProxy& proxy);

std::int64_t steady_ns();
