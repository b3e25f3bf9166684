// The connection record of kivserv (one client connection per process) and
// the process-wide state its loop and handlers read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/qrc_records.h"

namespace kivserv {

// The request is read into this buffer and the reply built in it. A
// request is at most 32768 bytes, so there is always room for one further
// read of 32768 bytes behind it.
inline constexpr size_t kMessageBufferSize = 65536;

// What kivserv needs of the driver IPC library: open the connection to
// kivdrvd, run one exchange, close it. The program uses the library's
// exchange; the loop's own tests put a stub in its place.
struct DriverLink {
  // Opens the connection to kivdrvd on 127.0.0.1:port; the descriptor or a
  // negative value when it could not be opened.
  std::function<int(uint16_t port)> open;
  // One driver request: record of the size the code gives, optional data
  // buffer. Returns 0, the daemon's status word, or a transport status.
  std::function<uint32_t(int fd, uint32_t code, void *record, void *data, size_t data_size)> exchange;
  std::function<void(int fd)> close;
  // vxl_ndcmd: the device number of the physical device at (channel,
  // target, LUN) of a new-interface controller, or -1.
  std::function<int32_t(int fd, uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun)> ndcmd;
  // vxl_prescan: the hook run before a forced bus scan.
  std::function<int(int fd)> prescan;
};

// The answer of the password database for one account.
enum class PasswordVerdict : uint16_t {
  kMatch = 0,
  kNoSuchUser = 0xF0A0,
  kWrongPassword = 0xF0A1,
};

// Process-wide settings, fixed at start.
struct ServerConfig {
  uint16_t ipc_port = 43162;
  // Options "-l"/"-L": the pass-through handlers trace command blocks and data.
  bool trace = false;
  // Administrator accounts, in list order.
  std::vector<std::string> admin_accounts;
  // Checks a password against the system password database (the real one
  // unless a test gives another).
  std::function<PasswordVerdict(const char *user, const char *password)> check_password;
  // Runs before the reply to a failed sign-on goes out.
  std::function<void()> failed_signon_pause;
  // The wait between busy answers of a device-state change (2 seconds).
  std::function<void(unsigned seconds)> sleep;
  DriverLink driver;
};

struct Connection {
  explicit Connection(const ServerConfig &config, int client_fd = 0)
      : config(config), client_fd(client_fd), buffer(std::make_unique<std::array<uint8_t, kMessageBufferSize>>()) {}

  const ServerConfig &config;
  int ipc_fd = -1;    // the connection to kivdrvd
  int client_fd = 0;  // the connection the super-server handed over
  // Byte count of the last request read; handlers check request lengths
  // against it. It equals kh_Length.
  uint32_t request_length = 0;
  // Set by a sign-on of an administrator account, cleared at the start of
  // every sign-on.
  bool admin = false;
  // Set by the first successful sign-on; never cleared while the connection lasts.
  bool signed_on = false;
  // Failed sign-ons before the first successful one.
  int failed_signons = 0;
  // A handler asks the loop to end the process (with exit status 0) once
  // its reply is out.
  bool end_after_reply = false;
  // The driver version record, read once at start; byte 14 is the host
  // operating-system code.
  proto::DriverVersion driver_version;
  std::unique_ptr<std::array<uint8_t, kMessageBufferSize>> buffer;

  uint8_t *msg() { return buffer->data(); }
  const uint8_t *msg() const { return buffer->data(); }
};

} // namespace kivserv
