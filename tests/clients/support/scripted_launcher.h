// A launcher that the tests script: the launcher's ends of a FIFO pair in
// a private folder, with a thread that reads each request and answers
// with what the test's handler gives (nothing: silence).
#pragma once

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "clients/common/link/host_bridge.h"
#include "protocol/bridge_msg.h"
#include "protocol/framing.h"
#include "tests/support/temp_dir.h"

namespace clienttest {

using proto::BridgeMsgHeader;

inline std::string HeaderBytes(const BridgeMsgHeader &h) {
  const auto raw = proto::encode_bridge_header(h);
  return std::string(raw.begin(), raw.end());
}

class ScriptedLauncher {
public:
  using Handler = std::function<std::string(const BridgeMsgHeader &, const std::string &payload)>;

  ScriptedLauncher() {
    EXPECT_EQ(::mkfifo(dir_.file(".ruk_w2l").c_str(), 0600), 0);
    EXPECT_EQ(::mkfifo(dir_.file(".ruk_l2w").c_str(), 0600), 0);
  }
  ~ScriptedLauncher() { Leave(); }

  common::BridgeConfig Config(int header_ms = 400, int payload_ms = 400) const {
    return {dir_.path(), ".ruk_w2l", ".ruk_l2w", header_ms, payload_ms, 5000};
  }
  const kivtest::TempDir &dir() const { return dir_; }

  // Opens the request end, which lets the client's open go on.
  void OpenRequestEnd() { requests_ = ::open(dir_.file(".ruk_w2l").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
  // Opens the reply end (the client holds its read end by now) and serves.
  void Serve(Handler handler) {
    replies_ = ::open(dir_.file(".ruk_l2w").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(replies_, 0);
    handler_ = std::move(handler);
    server_ = std::thread([this] { Loop(); });
  }
  // Writes raw bytes on the reply FIFO from the test's thread.
  void Write(const std::string &bytes) { ASSERT_EQ(proto::send_all(replies_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Closes both ends: the launcher has gone.
  void Leave() {
    stop_ = true;
    if (server_.joinable()) server_.join();
    for (int *fd : {&requests_, &replies_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
  int RequestsSeen() const { return seen_; }
  std::vector<BridgeMsgHeader> Requests() const {
    std::lock_guard hold(lock_);
    return requests_seen_;
  }

private:
  bool ReadExact(uint8_t *out, size_t n) {
    size_t got = 0;
    while (got < n && !stop_) {
      pollfd p = {requests_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t r = ::read(requests_, out + got, n - got);
      if (r > 0) got += size_t(r);
      else if (r == 0) ::poll(nullptr, 0, 20); // no writer for now
    }
    return got == n;
  }
  void Loop() {
    while (!stop_) {
      uint8_t raw[proto::kBridgeHeaderSize];
      if (!ReadExact(raw, sizeof raw)) return;
      BridgeMsgHeader h;
      proto::decode_bridge_header(raw, h);
      std::string payload(h.length, '\0');
      if (h.length && !ReadExact(reinterpret_cast<uint8_t *>(payload.data()), h.length)) return;
      {
        std::lock_guard hold(lock_);
        requests_seen_.push_back(h);
      }
      ++seen_;
      const std::string answer = handler_(h, payload);
      if (!answer.empty()) proto::send_all(replies_, answer.data(), answer.size());
    }
  }

  kivtest::TempDir dir_{"bridge-fifo-"};
  int requests_ = -1, replies_ = -1;
  Handler handler_;
  std::thread server_;
  std::atomic<bool> stop_{false};
  std::atomic<int> seen_{0};
  mutable std::mutex lock_;
  std::vector<BridgeMsgHeader> requests_seen_;
};

} // namespace clienttest
