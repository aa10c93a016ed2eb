// An X connection passed through a loopback TCP proxy that holds each direction back by a
// fixed time, as a remote display does, and counts what the server sends: replies and errors
// (each one a request the client waited for) and NoExpose events (one per window copy, so one
// per frame of the render modes that keep a back buffer).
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
  std::atomic<long> replies{0};
  std::atomic<long> no_exposes{0};
  std::atomic<std::int64_t> last_to_server_ns{0};  // steady clock, when bytes last reached the server
  std::atomic<bool> stop{false};
  std::thread thread;
};

// Binds 127.0.0.1 on the first free X port from 6100; false when none is free. Call before
// forking the client, so that it may connect before the proxy runs.
bool open_delay_proxy(DelayProxy& proxy, int x_server_number, std::chrono::microseconds delay);
// Forwards one client connection on a thread of its own, until stop_delay_proxy.
void run_delay_proxy(DelayProxy& proxy);
void stop_delay_proxy(DelayProxy& proxy);

std::int64_t steady_ns();
