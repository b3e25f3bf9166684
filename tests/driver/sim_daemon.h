// kivdrvd on a simulated host of the test's own scenario, with the
// simulated host's control socket and vxllib connections to the daemon.
//
//   SimDaemon d(scenario_json);
//   ASSERT_TRUE(d.start()) << d.describe();
//   int fd = d.open();                        // vxl::kivdevopen on its port
//   vxl::vxl_ioctl(fd, proto::QRCIOC_BUSCAN, rec.data());
//   auto entries = d.journal();               // commands the controllers saw
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/passthru_records.h"
#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "protocol/record_io.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unix_line.h"
#include "vxllib/vxl_exchange.h"

namespace drvsim {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// One command the simulated host saw.
struct JournalEntry {
  std::string where; // "/dev/sg0" or "/dev/rd/c0d0 #1"
  std::string kind;  // "cdb" or "mailbox"
  Bytes bytes;
  uint32_t status = 0;
  uint64_t seq = 0; // counts every entry the host made, from 1
};

class SimDaemon {
public:
  explicit SimDaemon(const json &scenario, uint32_t debug_mask = 0x1FF, std::optional<uint32_t> log_units = {}) {
    std::ofstream(scenario_path_) << scenario.dump();
    kivtest::DriverDaemon::Options o;
    o.debug_mask = debug_mask;
    o.log_units = log_units;
    o.env = {{"KIV_SIMULATION", scenario_path_}, {"KIV_SIM_STATE", dir_.file("state.json")},
             {"KIV_SIM_CONTROL", socket_path_}};
    daemon_ = std::make_unique<kivtest::DriverDaemon>(o);
  }
  ~SimDaemon() {
    for (int fd : fds_) vxl::kivdevclose(fd);
  }

  bool start() {
    if (!daemon_->start()) return false;
    vxl::vxl_ipcport = daemon_->port();
    return true;
  }
  std::string describe() const { return daemon_->describe(); }
  // The simulated host's control socket (for kivsimctl -s).
  const std::string &socket_path() const { return socket_path_; }
  kivtest::DriverDaemon &daemon() { return *daemon_; }

  // A new vxllib connection (closed with the fixture); tests open them from
  // several threads at once.
  int open() {
    int fd = vxl::kivdevopen();
    std::lock_guard<std::mutex> hold(fds_lock_);
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }

  // One request over the simulated host's control socket; the reply object
  // ({"ok": false} when the socket does not answer).
  json control(const json &request) {
    std::optional<std::string> reply = kivtest::unix_request_line(socket_path_, request.dump());
    if (!reply) return {{"ok", false}, {"error", "no control socket"}};
    json r = json::parse(*reply, nullptr, false);
    return r.is_object() ? r : json{{"ok", false}, {"error", "no answer"}};
  }

  // The simulated host's journal, oldest first.
  std::vector<JournalEntry> journal(size_t last = 512) {
    std::vector<JournalEntry> out;
    json r = control({{"cmd", "journal"}, {"last", last}});
    for (const auto &e : r.value("entries", json::array())) {
      JournalEntry j;
      j.where = e.at("where").get<std::string>();
      j.kind = e.at("kind").get<std::string>();
      const std::string hex = e.at("bytes").get<std::string>();
      for (size_t i = 0; i < hex.size(); i += 3) j.bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
      j.status = uint32_t(std::stoul(e.at("status").get<std::string>(), nullptr, 16));
      j.seq = e.value("seq", uint64_t(0));
      out.push_back(j);
    }
    return out;
  }

private:
  kivtest::TempDir dir_;
  std::string scenario_path_ = dir_.file("scenario.json");
  std::string socket_path_ = dir_.file("sim.sock");
  std::unique_ptr<kivtest::DriverDaemon> daemon_;
  std::mutex fds_lock_;
  std::vector<int> fds_;
};

// Scenario parts. The clock is frozen (time scale 0): only the platform
// layer's waits move it, so discovery polls run without real waiting.
inline json internal_controller(const std::string &id, int type = 20) {
  return {{"id", id},
          {"interface", "internal"},
          {"type", type},
          {"firmware", {6, 0, 0, 12}},
          {"model", "KIV 2000 PCI"},
          {"serial", "KP2000000000000" + id.substr(id.size() - 1)},
          {"memory_mb", 64},
          {"cache_mb", 32},
          {"pci", {{"bus", 2}, {"device", 4}, {"function", 0}, {"irq", 11}}},
          {"channels", 2},
          {"targets", 16},
          {"battery", {{"present", true}}},
          {"devices", json::array({{{"channel", 0}, {"target", 0}}, {{"channel", 0}, {"target", 1}}})}};
}

// A pair: "san0a" in slot 0 on sg0 and sg2, "san0b" in slot 1 on sg1.
inline json pair_members() {
  json a = {{"id", "san0a"},         {"interface", "external"}, {"type", 100},
            {"firmware", {7, 0, 0, 0}}, {"model", "KIV SAN 100"}, {"serial", "KS10000000000001"},
            {"memory_mb", 512},      {"cache_mb", 256},         {"host_ports", 2},
            {"pair", "san0"},        {"slot", 0},
            {"paths", json::array({{{"sg", "sg0"}, {"host", 1}, {"channel", 0}, {"target", 0}},
                                   {{"sg", "sg2"}, {"host", 2}, {"channel", 0}, {"target", 0}}})}};
  json b = a;
  b["id"] = "san0b";
  b["serial"] = "KS10000000000002";
  b["slot"] = 1;
  b["paths"] = json::array({{{"sg", "sg1"}, {"host", 1}, {"channel", 0}, {"target", 1}}});
  return json::array({a, b});
}

inline json pair_unit() {
  return json::array({{{"id", "san0"},
                       {"node_names", {"50:0A:C0:DE:00:00:10:00", "50:0A:C0:DE:00:00:10:01"}},
                       {"channels", 2},
                       {"targets", 16},
                       {"battery", {{"present", true}}},
                       {"devices", json::array({{{"channel", 0}, {"target", 0}}, {{"channel", 1}, {"target", 3}}})}}});
}

// Internal controllers first, then the pair.
inline json scenario(std::vector<json> internal, bool with_pair = true) {
  json controllers = json::array();
  for (auto &c : internal) controllers.push_back(c);
  json s = {{"time_scale", 0}, {"discovery_ms", 300}, {"vendor_list", {"KIVSYS"}}};
  if (with_pair) {
    for (auto &m : pair_members()) controllers.push_back(m);
    s["pairs"] = pair_unit();
  }
  s["controllers"] = controllers;
  return s;
}

// A zeroed record of the size the code carries.
inline Bytes record(uint32_t code) { return Bytes(proto::qrc_record_size(code), 0); }

// QRCIOC_BUSCAN on fd; its status.
inline uint32_t buscan(int fd) {
  Bytes r = record(proto::QRCIOC_BUSCAN);
  return vxl::vxl_ioctl(fd, proto::QRCIOC_BUSCAN, r.data());
}

// The controller-information record of controller n (status in .status).
inline proto::ControllerInfo controller_info(int fd, uint8_t n) {
  Bytes r = record(proto::QRCIOC_GET_CONTROLLER_INFO);
  r[4] = n;
  vxl::vxl_ioctl(fd, proto::QRCIOC_GET_CONTROLLER_INFO, r.data());
  proto::ControllerInfo info;
  proto::decode_fields(std::span<const uint8_t>(r), info);
  return info;
}

// QRCIOC_USER_NCMD with sub-opcode `sub` to controller `ctl`, data from the
// controller into `data` (its size asked for); the request's result, the
// record back in `r`.
inline uint32_t ncmd_read(int fd, uint8_t ctl, uint8_t sub, Bytes &data, Bytes &r) {
  r = record(proto::QRCIOC_USER_NCMD);
  r[8] = ctl;
  r[13] = proto::kDirFromDevice;
  r[36 + 21] = sub;
  proto::put_u32le(&r[4], uint32_t(data.size()));
  return vxl::vxl_ioctl(fd, proto::QRCIOC_USER_NCMD, r.data(), data.data(), data.size());
}

// Mailbox sub-opcode and fields of a journal entry of the kernel path.
inline bool is_mailbox(const JournalEntry &e, uint8_t sub_code) {
  return e.kind == "mailbox" && e.bytes.size() >= 22 && e.bytes[21] == sub_code;
}

} // namespace drvsim
