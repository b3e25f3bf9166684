/*
 * Times rounds of blocking TCP connections, one thread per loopback address, where a thread ends
 * once its peer closes. PrintBareStartRow gives such a round to the comparison as the product,
 * beside the caller's baseline, and prints either the ratio or a failure.
 */
#include "bench/probe/bare_starts.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace probebench {
namespace {

// One connection held until its peer closes it; false when it could not be
// made or broke.
bool HoldUntilClosed(uint16_t port, int host) {
  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // The host number fills the low bits before the byte swap: 2 gives 0x7F000002, 127.0.0.2.
  to.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(host));
  bool ok = connect(sock, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
  char sink[64];
  ssize_t got = 0;
  // Received bytes are dropped. Zero means an orderly close; a negative result also ends the loop
  // but fails the return test.
  while (ok && (got = recv(sock, sink, sizeof sink, 0)) > 0) {
  }
  close(sock);
  return ok && got == 0;
}

} // namespace

bool BareStartRound(uint16_t port, int first, int count) {
  std::atomic<bool> all_ok{true};
  std::vector<std::thread> threads;
  threads.reserve(size_t(count));
  for (int host = first; host < first + count; ++host)
    threads.emplace_back([&, host] {
      // Threads only ever store false, so their finishing order cannot hide a failure.
      if (!HoldUntilClosed(port, host)) all_ok = false;
    });
  // Joining first keeps the captured references valid and makes the flag final.
  for (auto &t : threads) t.join();
  return all_ok;
}

int PrintBareStartRow(const std::string &row, uint16_t port, int first, int count, const kivbench::Plan &plan,
                      kivbench::Statistic statistic, const kivbench::Step &baseline,
                      const std::string &product_words, const std::string &baseline_words) {
  if (!kivbench::wanted(row)) return 0;
  std::string why;
  auto c = kivbench::compare(
      plan, 1, statistic, [&](int) { return kivbench::Step([&] { return BareStartRound(port, first, count); }); },
      [&](int) { return baseline; }, why);
  if (!c) {
    kivbench::print_failed(row, why.empty() ? "a bare start was not reached" : why);
    return 1;
  }
  char note[160];
  // Medians are in microseconds: 2500 prints as 2.5 ms. Longer notes are cut at 159 characters.
  std::snprintf(note, sizeof note, "%s %.1f ms beside %s %.1f ms", product_words.c_str(), c->product_us.median / 1000,
                baseline_words.c_str(), c->baseline_us.median / 1000);
  kivbench::print_row({row, c->ratio, "x", std::nullopt, note});
  return 0;
}

} // namespace probebench
