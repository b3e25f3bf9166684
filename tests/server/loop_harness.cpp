#include "tests/server/loop_harness.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/framing.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_login.h"
#include "server/session.h"

namespace kivserv::test {

Bytes make_request(uint8_t cmd, size_t length, uint8_t fill) {
  Bytes b(length, fill);
  if (length >= 16) {
    std::fill(b.begin(), b.begin() + 16, 0);
    proto::put_u32le(b.data(), uint32_t(length));
    b[proto::kKhCmd] = cmd;
  }
  return b;
}

Bytes make_login(const std::string &user, const std::string &password) {
  Bytes b(proto::kKivsLoginSize);
  proto::kivs_login_build(std::span<uint8_t, proto::kKivsLoginSize>(b.data(), b.size()), user, password);
  return b;
}

uint16_t status_of(const Bytes &reply) { return reply.size() >= 16 ? proto::get_u16le(&reply[12]) : 0xFFFF; }

LoopHarness::LoopHarness() {
  config.admin_accounts = {"kivroot", "tessarray", "qrcroot"};
  config.check_password = [this](const char *user, const char *password) {
    auto it = accounts.find(user);
    if (it == accounts.end()) return PasswordVerdict::kNoSuchUser;
    return it->second == password ? PasswordVerdict::kMatch : PasswordVerdict::kWrongPassword;
  };
  config.failed_signon_pause = [this] { ++pauses; };
  config.driver.open = [this](uint16_t) { return driver_opens ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1; };
  config.driver.exchange = [this](int, uint32_t code, void *, void *, size_t) -> uint32_t {
    driver_codes.push_back(code);
    return 0;
  };
  config.driver.close = [](int fd) { ::close(fd); };
}

LoopHarness::~LoopHarness() {
  if (client_ >= 0) ::close(client_);
  if (server_.joinable()) server_.join();
}

void LoopHarness::start(std::span<const CommandEntry> table, bool whole_process) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
  client_ = sv[0];
  server_ = std::thread([this, table, whole_process, fd = sv[1]] {
    if (whole_process) {
      exit_ = kivserv_main(config, fd);
      return;
    }
    Connection conn(config, fd);
    conn.ipc_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    exit_ = serve(conn, table);
  });
}

void LoopHarness::start_on(int fd) {
  server_ = std::thread([this, fd] {
    Connection conn(config, fd);
    exit_ = serve(conn);
  });
}

void LoopHarness::send(const Bytes &bytes) {
  if (proto::send_all(client_, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
    throw std::runtime_error("send to kivserv failed");
}

void LoopHarness::send_bytewise(const Bytes &bytes) {
  for (uint8_t b : bytes) {
    if (proto::send_all(client_, &b, 1) != 1) throw std::runtime_error("send to kivserv failed");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

namespace {
bool wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 5000) == 1;
}
bool read_exact(int fd, uint8_t *out, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (!wait_readable(fd)) return false;
    ssize_t r = ::read(fd, out + done, n - done);
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}
} // namespace

Bytes LoopHarness::reply() {
  Bytes b(16);
  if (!read_exact(client_, b.data(), 16)) return {};
  uint32_t length = proto::get_u32le(b.data());
  if (length < 16 || length > 65536) return b;
  b.resize(length);
  if (!read_exact(client_, b.data() + 16, length - 16)) return {};
  return b;
}

bool LoopHarness::closed() {
  if (!wait_readable(client_)) return false;
  uint8_t byte;
  // Unread bytes at the server's close reset the connection.
  ssize_t r = ::read(client_, &byte, 1);
  return r == 0 || (r < 0 && errno == ECONNRESET);
}

int LoopHarness::finish() {
  if (client_ >= 0) ::close(client_);
  client_ = -1;
  return exit_status();
}

int LoopHarness::exit_status() {
  if (server_.joinable()) server_.join();
  return exit_;
}

} // namespace kivserv::test
