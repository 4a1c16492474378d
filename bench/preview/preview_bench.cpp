// The preview server's figures: pictures per second and server CPU per picture sent, for 1080p seek
// frames to one and to three pages and for live 640 x 360 pictures, the time from publish to a page
// having the whole message, and the live pump's cost per picture. The anchor is a plain loopback
// send of the same bytes on a socket of our own (no WebSocket, no slot).

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/preview_socket.h"
#include "mirel_preview/preview_frame.h"
#include "mirel_preview/server.h"
#include "tarno_lib/live_preview/live_preview.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// CPU seconds of this process's threads with the given name (the scheduler's nanosecond count).
double thread_cpu_seconds(const std::string& name) {
  double total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string got;
    std::getline(comm, got);
    if (got != name) continue;
    std::ifstream schedstat(task.path() / "schedstat");
    double ns = 0;
    schedstat >> ns;
    total += ns / 1e9;
  }
  return total;
}

double process_thread_cpu() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A page: upgrades, then reads whole frames and notes when each sequence number arrived.
struct Page {
  int fd = -1;
  std::thread reader;
  std::mutex mutex;
  std::vector<std::pair<uint32_t, Clock::time_point>> received;

  void open(uint16_t port, const std::string& token) {
    fd = bench_fixtures::open_preview_socket(port, token);
    if (fd < 0) return;
    reader = std::thread([this] {
      std::vector<uint8_t> payload;
      while (bench_fixtures::read_message(fd, payload)) {
        uint32_t seq = 0;
        std::memcpy(&seq, payload.data(), 4);
        std::lock_guard guard(mutex);
        received.emplace_back(seq, Clock::now());
      }
    });
  }
  void close() {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    if (reader.joinable()) reader.join();
  }
  size_t count() {
    std::lock_guard guard(mutex);
    return received.size();
  }
};

std::vector<uint8_t> numbered(uint32_t w, uint32_t h, uint32_t seq,
                              const mirel_preview::FramePublisher* slot = nullptr) {
  auto frame = slot ? slot->frame_buffer(w, h, 0) : mirel_preview::preview_frame_buffer(w, h, 0);
  std::memcpy(frame.data(), &seq, 4);
  return frame;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Publishes at `fps` (0: as soon as every page has the previous picture) for `seconds`.
void run_server(const char* label, uint32_t w, uint32_t h, int pages_wanted, double fps, double seconds) {
  auto server = mirel_preview::PreviewServer::start({});
  if (!server) {
    std::printf("server: %s\n", server.error().c_str());
    return;
  }
  std::vector<std::unique_ptr<Page>> pages;
  for (int i = 0; i < pages_wanted; ++i) {
    pages.push_back(std::make_unique<Page>());
    pages.back()->open(server->port(), server->token());
  }
  while (server->slot().subscription_count() < static_cast<uint32_t>(pages_wanted)) std::this_thread::sleep_for(1ms);

  // Pictures are made before the clock starts so their cost is not counted.
  std::vector<std::vector<uint8_t>> made;
  const int count = fps > 0 ? static_cast<int>(fps * seconds) : static_cast<int>(60 * seconds);
  std::vector<Clock::time_point> published(count + 1);
  const double cpu_before = thread_cpu_seconds("preview io");
  double publish_seconds = 0;
  const auto began = Clock::now();
  for (int i = 1; i <= count; ++i) {
    auto frame = numbered(w, h, static_cast<uint32_t>(i), &server->slot());
    if (fps > 0) {
      std::this_thread::sleep_until(
          began + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / fps)));
    } else {
      while (
          !std::all_of(pages.begin(), pages.end(), [&](auto& p) { return p->count() >= static_cast<size_t>(i - 1); }))
        std::this_thread::yield();
    }
    published[i] = Clock::now();
    server->slot().publish(std::move(frame));
    publish_seconds += std::chrono::duration<double>(Clock::now() - published[i]).count();
  }
  const auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline && !std::all_of(pages.begin(), pages.end(), [&](auto& p) {
           std::lock_guard guard(p->mutex);
           return !p->received.empty() && p->received.back().first == static_cast<uint32_t>(count);
         }))
    std::this_thread::sleep_for(1ms);
  const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
  const double cpu = thread_cpu_seconds("preview io") - cpu_before;

  size_t sent = 0;
  std::vector<double> latency_ms;
  for (auto& page : pages) {
    std::lock_guard guard(page->mutex);
    sent += page->received.size();
    for (auto [seq, at] : page->received)
      latency_ms.push_back(std::chrono::duration<double, std::milli>(at - published[seq]).count());
  }
  for (auto& page : pages) page->close();
  std::printf(
      "%-34s pages %d  published %4d  received/page %6.1f fps  server CPU %.3f ms/picture sent  publish call %.3f ms  "
      "latency median %.2f ms p99 %.2f ms\n",
      label, pages_wanted, count, static_cast<double>(sent) / pages_wanted / elapsed, sent ? cpu * 1000 / sent : 0.0,
      publish_seconds * 1000 / count, percentile(latency_ms, 0.5), percentile(latency_ms, 0.99));
}

// The anchor: the same bytes sent on a plain loopback socket by one thread, read by another.
// fps 0 sends flat out; otherwise one picture every 1/fps, as the paced server runs.
void run_plain(const char* label, uint32_t w, uint32_t h, double fps, double seconds) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 1);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const int client = bench_fixtures::connect_loopback(ntohs(address.sin_port));
  const int server = ::accept(listener, nullptr, nullptr);
  // Three buffers in turn, as many as the server's reuse keeps warm.
  const std::vector<std::vector<uint8_t>> frames = {numbered(w, h, 1), numbered(w, h, 2), numbered(w, h, 3)};
  std::atomic<size_t> got{0};
  std::thread reader([&] {
    std::vector<uint8_t> buf(frames[0].size());
    while (bench_fixtures::read_exact(client, buf.data(), buf.size())) ++got;
  });
  const int count = static_cast<int>(60 * seconds);
  const double cpu_before = process_thread_cpu();
  const auto began = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (fps > 0) std::this_thread::sleep_until(began + std::chrono::duration<double>(i / fps));
    const auto& frame = frames[i % 3];
    size_t done = 0;
    while (done < frame.size())
      done += static_cast<size_t>(::send(server, frame.data() + done, frame.size() - done, 0));
  }
  const double cpu = process_thread_cpu() - cpu_before;
  while (got < static_cast<size_t>(count)) std::this_thread::sleep_for(1ms);
  const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
  ::shutdown(server, SHUT_RDWR);
  ::close(server);
  reader.join();
  ::close(client);
  ::close(listener);
  std::printf("%-34s pages 1  sent %d  %6.1f fps  sender CPU %.3f ms/picture\n", label, count, count / elapsed,
              cpu * 1000 / count);
}

// The live pump's work per picture: the writer's reduction of a 1080p frame and the render to 640 x 360.
void run_pump_cost() {
  mirel_capture::CapturedFrame frame;
  frame.width = 1920;
  frame.height = 1080;
  frame.pixels = std::vector<uint8_t>(size_t{1920} * 1080 * 4, 0x80);
  const int rounds = 300;
  auto began = Clock::now();
  tarno_lib::live_preview::PreviewCopy copy;
  for (int i = 0; i < rounds; ++i) copy = tarno_lib::live_preview::reduce_for_preview(frame);
  const double reduce_ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count() / rounds;
  size_t bytes = 0;
  began = Clock::now();
  for (int i = 0; i < rounds; ++i)
    bytes += tarno_lib::live_preview::render_preview(copy, {0.5, 0.5, 1.0 + (i % 2) * 0.8}, mirel_zoom::Vec2{0.4, 0.6})
                 .size();
  const double render_ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count() / rounds;
  std::printf(
      "live pump, 1080p capture              reduce_for_preview %.3f ms  render (zoom 1 and 1.8, dot) %.3f ms  (%zu "
      "bytes)\n",
      reduce_ms, render_ms, bytes / rounds);
}

}  // namespace

int main(int argc, char** argv) {
  // An argument keeps only the runs whose label holds it.
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](const char* label) { return only.empty() || std::string(label).find(only) != std::string::npos; };
  const double seconds = 3.0;
  struct Run {
    const char* label;
    uint32_t w, h;
    int pages;
    double fps;
  };
  const Run runs[] = {
      {"1080p seek frames at 60/s", 1920, 1080, 1, 60},
      {"1080p seek frames at 60/s", 1920, 1080, 3, 60},
      {"1080p as fast as pages take them", 1920, 1080, 1, 0},
      {"1080p as fast as pages take them", 1920, 1080, 3, 0},
      {"live 640x360 at 60/s", 640, 360, 1, 60},
      {"live 640x360 at 60/s", 640, 360, 3, 60},
  };
  if (wanted("anchor: plain send 1080p")) run_plain("anchor: plain send 1080p flat out", 1920, 1080, 0, seconds);
  if (wanted("anchor: plain send 1080p")) run_plain("anchor: plain send 1080p at 60/s", 1920, 1080, 60, seconds);
  for (const Run& run : runs)
    if (wanted(run.label)) run_server(run.label, run.w, run.h, run.pages, run.fps, seconds);
  if (wanted("live pump")) run_pump_cost();
  return 0;
}
