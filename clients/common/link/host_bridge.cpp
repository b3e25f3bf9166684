#include "clients/common/link/host_bridge.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// Waits for events on fd until deadline. True when they came.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p = {fd, events, 0};
    const int n = ::poll(&p, 1, MsLeft(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// write() with SIGPIPE blocked for this thread: a reader that has gone
// gives EPIPE, and the signal the kernel queued for the thread is taken
// back before the mask is restored.
ssize_t WriteNoSignal(int fd, const uint8_t *data, size_t n) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  const ssize_t r = ::write(fd, data, n);
  const int error = errno;
  if (r < 0 && error == EPIPE) {
    const timespec now = {0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return r;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes, Clock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = WriteNoSignal(fd, bytes.data() + done, bytes.size() - done);
    if (r > 0) {
      done += size_t(r);
    } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Reads exactly n bytes by deadline; false on a time-out, end of file (the
// launcher closed its end) or an error. Each read waits first: before the
// launcher has opened its end the FIFO reads as end of file, while poll()
// waits for it.
bool ReadAll(int fd, uint8_t *out, size_t n, Clock::time_point deadline) {
  size_t got = 0;
  while (got < n) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    const ssize_t r = ::read(fd, out + got, n - got);
    if (r > 0) got += size_t(r);
    else if (r == 0) return false;
    else if (errno != EAGAIN && errno != EINTR) return false;
  }
  return true;
}

// Drops whatever waits on the non-blocking fd.
void DiscardWaiting(int fd) {
  uint8_t scrap[512];
  for (;;) {
    const ssize_t r = ::read(fd, scrap, sizeof scrap);
    if (r > 0) continue;
    if (r < 0 && errno == EINTR) continue;
    return;
  }
}

bool IsFifo(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// The write end finds no reader (ENXIO) until the launcher has opened its
// end, which it does after starting the client.
int OpenRequestEnd(const std::string &path, int wait_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENXIO && errno != EINTR) return -1;
    if (MsLeft(deadline) == 0) return -1;
    ::poll(nullptr, 0, std::min(20, MsLeft(deadline)));
  }
}

std::string InFolder(const std::string &folder, const std::string &name) {
  return folder.empty() ? name : folder + "/" + name;
}

} // namespace

int HostBridge::Open() {
  std::lock_guard hold(lock_);
  if (request_fd_ >= 0) return 0;
  // The reply end first: opening it never waits, and a missing FIFO then
  // fails at once, without the wait for a launcher.
  reply_fd_ = ::open(InFolder(config_.folder, config_.reply_fifo).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reply_fd_ < 0 || !IsFifo(reply_fd_)) {
    CloseLocked();
    return -1;
  }
  request_fd_ = OpenRequestEnd(InFolder(config_.folder, config_.request_fifo), config_.open_wait_ms);
  if (request_fd_ < 0 || !IsFifo(request_fd_)) {
    CloseLocked();
    return -1;
  }
  return 0;
}

int HostBridge::Close() {
  std::lock_guard hold(lock_);
  CloseLocked();
  return 0;
}

void HostBridge::CloseLocked() {
  for (int *fd : {&request_fd_, &reply_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  reply_buffer_.reset();
  reply_capacity_ = 0;
}

bool HostBridge::IsOpen() const {
  std::lock_guard hold(lock_);
  return request_fd_ >= 0;
}

size_t HostBridge::ReplyCapacity() const {
  std::lock_guard hold(lock_);
  return reply_capacity_;
}

int HostBridge::BridgeTransact(const proto::BridgeMsgHeader &request, std::span<const uint8_t> payload,
                               proto::BridgeMsgHeader &reply, std::string *reply_payload) {
  std::lock_guard hold(lock_);
  return TransactLocked(request, payload, reply, reply_payload);
}

int HostBridge::TransactLocked(const proto::BridgeMsgHeader &request, std::span<const uint8_t> payload,
                               proto::BridgeMsgHeader &reply, std::string *reply_payload) {
  if (request_fd_ < 0) return -1;
  DiscardWaiting(reply_fd_);

  proto::BridgeMsgHeader head = request;
  head.length = uint32_t(payload.size());
  const auto raw = proto::encode_bridge_header(head);
  const auto write_deadline = Clock::now() + std::chrono::milliseconds(config_.reply_header_ms);
  if (!WriteAll(request_fd_, raw, write_deadline)) return -1;
  if (!payload.empty() && !WriteAll(request_fd_, payload, write_deadline)) return -1;

  uint8_t in[proto::kBridgeHeaderSize];
  if (!ReadAll(reply_fd_, in, sizeof in, Clock::now() + std::chrono::milliseconds(config_.reply_header_ms)))
    return -1;
  proto::BridgeMsgHeader got;
  proto::decode_bridge_header(in, got);
  if (got.type != request.type) return -1; // not the answer to this request
  // The length comes from the launcher: checked before anything is sized by it.
  if (got.length > kMaxBridgeReplyPayload) return -1;
  if (got.length != 0) {
    // The payload and its NUL must fit.
    if (got.length >= reply_capacity_) {
      const size_t capacity = (size_t(got.length) + 1) / 1024 * 1024 + 1024;
      reply_buffer_.reset(new (std::nothrow) char[capacity]);
      reply_capacity_ = reply_buffer_ ? capacity : 0;
      if (!reply_buffer_) return -1;
    }
    if (!ReadAll(reply_fd_, reinterpret_cast<uint8_t *>(reply_buffer_.get()), got.length,
                 Clock::now() + std::chrono::milliseconds(config_.reply_payload_ms)))
      return -1;
    reply_buffer_[got.length] = '\0';
  }
  reply = got;
  if (reply_payload) reply_payload->assign(got.length ? reply_buffer_.get() : "", got.length);
  return 0;
}

int HostBridge::RunHostCommand(std::string_view command_line, uint32_t *process_id, std::string *reply_payload) {
  proto::BridgeMsgHeader request{proto::kBridgeRunCommand, 0, 0, 0}, reply;
  std::string payload;
  const auto bytes = std::span(reinterpret_cast<const uint8_t *>(command_line.data()), command_line.size());
  if (BridgeTransact(request, bytes, reply, &payload) != 0) return -1;
  if (reply.status == proto::kBridgeStatusOk) {
    if (process_id) *process_id = reply.parameter;
    if (reply_payload) *reply_payload = std::move(payload);
  }
  return 0;
}

int HostBridge::QueryHostProcess(uint32_t process_id, uint32_t *state) {
  proto::BridgeMsgHeader request{proto::kBridgeProcessState, process_id, 0, 0}, reply;
  if (BridgeTransact(request, {}, reply) != 0) return 0;
  if (state) *state = reply.status == proto::kBridgeStatusRunning ? kStillActive : 0;
  return 1;
}

int HostBridge::ShowHostHelp(const plat::HelpRequest &help) {
  const auto topic = plat::HelpTopicFor(help);
  if (!topic) return 0;
  proto::BridgeMsgHeader request{proto::kBridgeShowHelp, *topic, 0, 0}, reply;
  // An exchange that failed shows nothing, as before; a launcher that
  // answered it could not show the page is told to the caller.
  if (BridgeTransact(request, {}, reply) != 0) return 0;
  return reply.status == proto::kBridgeStatusOk ? 0 : plat::kHelpPageRefused;
}

// ---- The process's bridge ----

namespace {

struct ProcessBridge {
  std::mutex lock;
  std::shared_ptr<HostBridge> bridge;
};

ProcessBridge &TheProcessBridge() {
  static ProcessBridge p;
  return p;
}

std::shared_ptr<HostBridge> CurrentBridge() {
  ProcessBridge &p = TheProcessBridge();
  std::lock_guard hold(p.lock);
  return p.bridge;
}

} // namespace

int OpenHostBridge(const BridgeConfig &config) {
  ProcessBridge &p = TheProcessBridge();
  std::lock_guard hold(p.lock);
  if (p.bridge && p.bridge->IsOpen()) return 0;
  auto bridge = std::make_shared<HostBridge>(config);
  if (bridge->Open() != 0) return -1;
  p.bridge = std::move(bridge);
  return 0;
}

int CloseHostBridge() {
  if (auto bridge = CurrentBridge()) bridge->Close();
  return 0;
}

bool HostBridgeOpen() {
  auto bridge = CurrentBridge();
  return bridge && bridge->IsOpen();
}

int RunHostCommand(std::string_view command_line, uint32_t *process_id, std::string *reply_payload) {
  auto bridge = CurrentBridge();
  return bridge ? bridge->RunHostCommand(command_line, process_id, reply_payload) : -1;
}

int QueryHostProcess(uint32_t process_id, uint32_t *state) {
  auto bridge = CurrentBridge();
  return bridge ? bridge->QueryHostProcess(process_id, state) : 0;
}

int ShowHostHelp(const plat::HelpRequest &request) {
  auto bridge = CurrentBridge();
  return bridge ? bridge->ShowHostHelp(request) : 0;
}

} // namespace common
