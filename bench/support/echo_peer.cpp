/*
 * Runs the echo process and makes steps that exchange bytes with it. start must succeed before
 * client is called, because it learns the port that client connects to.
 */
#include "bench/support/echo_peer.h"

#include <memory>
#include <unistd.h>

#include "protocol/framing.h"
#include "tests/support/ports.h"

namespace kivbench {

EchoPeer::EchoPeer() = default;

bool EchoPeer::start(std::string &why) {
  const std::string port_file = dir_.file("port");
  kivtest::SpawnOptions o;
  o.stdout_path = port_file;
  o.stderr_path = dir_.file("stderr");
  try {
    process_ = kivtest::ChildProcess(kivtest::bin_path("kiv_bench_echo"), {}, o);
  } catch (const std::exception &e) {
    why = e.what();
    return false;
  }
  const bool up = kivtest::wait_until(
      [&] {
        std::string text = kivtest::read_file(port_file);
        // The file can be read before the line is complete; the newline shows that the number is
        // whole.
        if (text.empty() || text.back() != '\n') return false;
        port_ = uint16_t(std::stoul(text));
        return true;
      },
      std::chrono::seconds(10));
  if (!up) why = "kiv_bench_echo did not say its port";
  return up;
}

Step EchoPeer::client(size_t size) const {
  struct Conn {
    Conn(int fd, size_t size) : fd(fd), buf(size, 0x5A) {}
    ~Conn() {
      if (fd >= 0) close(fd);
    }
    int fd;
    std::vector<uint8_t> buf;
  };
  // Connecting here keeps it out of the timed step. Copies of the step share one connection, and a
  // failed connect shows as false from each call.
  auto conn = std::make_shared<Conn>(kivtest::connect_loopback(port_), size);
  return [conn] {
    const ssize_t n = ssize_t(conn->buf.size());
    return conn->fd >= 0 && proto::send_all(conn->fd, conn->buf.data(), conn->buf.size()) == n &&
           proto::recv_exact(conn->fd, conn->buf.data(), conn->buf.size()) == n;
  };
}

} // namespace kivbench
