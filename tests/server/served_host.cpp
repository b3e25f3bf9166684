/*
 * Keeps accounts, configuration and an optional scenario in a temporary directory, and runs the
 * driver daemon that kivserv sessions and the test itself talk to. start() must succeed before
 * sessions, driver requests or probes are used, because it brings up the daemon and opens the
 * test's own descriptor. The probes and controller searches all go through driver(), while
 * control() uses a separate Unix socket and a new connection for each request.
 */
#include "tests/server/served_host.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"
#include "tests/server/client_end.h"
#include "vxllib/vxl_exchange.h"

namespace kivserv::test {

namespace {

constexpr uint8_t kMaxControllers = 32;

// One write may take only part of the text, so the rest is offered again until all is sent; an
// error or a zero result ends it with false.
bool write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

} // namespace

ServedHost::ServedHost(const nlohmann::json &scenario) : password_(Accounts::random_password()) {
  accounts_.add_with_password("kivroot", password_);
  accounts_.add_with_password("operator", password_);
  config_path_ = dir_.file("kivserv.conf");
  kivtest::write_file(config_path_, "admin_accounts = kivroot\n");
  control_path_ = dir_.file("sim.sock");
  kivtest::DriverDaemon::Options o;
  if (!scenario.is_null()) {
    const std::string path = dir_.file("scenario.json");
    kivtest::write_file(path, scenario.dump(2));
    o.env = {{"KIV_SIMULATION", path}, {"KIV_SIM_STATE", dir_.file("state.json")}, {"KIV_SIM_CONTROL", control_path_}};
  }
  daemon_ = std::make_unique<kivtest::DriverDaemon>(o);
}

ServedHost::~ServedHost() {
  // Runs before the members are destroyed, so the descriptor is closed while the daemon object
  // still exists.
  if (ipc_fd_ >= 0) vxl::kivdevclose(ipc_fd_);
}

bool ServedHost::start() {
  if (!daemon_->start()) return false;
  // Must be set before kivdevopen(), which is given no port.
  vxl::vxl_ipcport = daemon_->port();
  ipc_fd_ = vxl::kivdevopen();
  return ipc_fd_ >= 0;
}

std::unique_ptr<ServerProcess> ServedHost::session(Who who, std::vector<std::string> extra_args) {
  kivtest::Env env = accounts_.env();
  env.emplace_back("KIVSERV_CONFIG", config_path_);
  std::vector<std::string> args = {"-i", std::to_string(daemon_->port())};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  auto s = std::make_unique<ServerProcess>(args, env, dir_.file("kivserv-stderr.txt"));
  if (who != Who::Nobody) {
    Bytes r = s->exchange(make_login(who == Who::Admin ? "kivroot" : "operator", password_));
    // The reply must name level 3 for kivroot or 2 for operator; anything else yields nullptr, so
    // callers have to test the pointer.
    if (status_of(r) != 0 || r[proto::kKhTgt] != (who == Who::Admin ? 3 : 2)) return nullptr;
  }
  return s;
}

uint32_t ServedHost::driver(uint32_t code, std::span<uint8_t> record, std::span<uint8_t> data) {
  return vxl::vxl_ioctl(ipc_fd_, code, record.data(), data.empty() ? nullptr : data.data(), data.size());
}

bool ServedHost::serves(uint32_t code, std::span<uint8_t> record) {
  return driver(code, record) != proto::status::kUnknownRequest;
}

bool ServedHost::serves(uint32_t code) {
  std::vector<uint8_t> record(proto::qrc_record_size(code), 0);
  return serves(code, record);
}

std::vector<uint8_t> ServedHost::controllers() {
  std::vector<uint8_t> found;
  for (uint8_t n = 0; n < kMaxControllers; ++n) {
    // The driver answers in the same buffer, so each number gets a fresh zeroed record with the
    // number in byte 4.
    std::vector<uint8_t> info(proto::qrc_record_size(proto::QRCIOC_GET_CONTROLLER_INFO), 0);
    info[4] = n;
    if (driver(proto::QRCIOC_GET_CONTROLLER_INFO, info) == 0) found.push_back(n);
  }
  return found;
}

std::optional<uint8_t> ServedHost::controller_of_kind(bool external) {
  for (uint8_t n : controllers()) {
    std::vector<uint8_t> info(proto::qrc_record_size(proto::QRCIOC_GET_CONTROLLER_INFO), 0);
    info[4] = n;
    driver(proto::QRCIOC_GET_CONTROLLER_INFO, info);
    // Both ends count as external: 98 and 109 do, 97 and 110 are internal.
    const bool is_external = info[74] >= 98 && info[74] <= 109;
    if (is_external == external) return n;
  }
  return std::nullopt;
}

nlohmann::json ServedHost::control(const nlohmann::json &request) {
  auto failed = [](const std::string &why) { return nlohmann::json{{"ok", false}, {"error", why}}; };
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failed("socket");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, control_path_.c_str(), sizeof addr.sun_path - 1);
  std::string line;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && write_all(fd, request.dump() + "\n")) {
    // Reads up to the newline, which is dropped; end of stream or an error also ends the reply,
    // and what has arrived by then is parsed.
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  }
  ::close(fd);
  if (line.empty()) return failed("no reply from " + control_path_);
  try {
    return nlohmann::json::parse(line);
  } catch (const nlohmann::json::exception &) {
    return failed("not JSON: " + line);
  }
}

} // namespace kivserv::test
