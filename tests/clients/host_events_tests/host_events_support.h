// What kiv2cl's event tests share: an application over a Global Status
// view of plain records whose window and the controller view's record the
// messages posted to them, and event packets as the forwarder sends them.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <arpa/inet.h>
#include <array>
#include <deque>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <vector>

#include "clients/host/shell/client_app.h"
#include "clients/host/files/event_definitions.h"
#include "clients/host/files/brand.h"
#include "clients/platform/window_messages.h"
#include "protocol/kivs_event_info.h"
#include "protocol/record_io.h"
#include "tests/clients/support/event_test_support.h"

namespace hostevents {

struct Message {
  uint32_t id;
  uintptr_t wparam;
  intptr_t lparam;
  bool operator==(const Message &) const = default;
};

inline sockaddr_in Sender(const char *dotted) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, dotted, &a.sin_addr);
  return a;
}

inline uint32_t Address(const char *dotted) { return Sender(dotted).sin_addr.s_addr; }

// A window that keeps the messages posted to it.
class MessageLog : public QObject {
public:
  MessageLog() : live_(this) {}
  bool event(QEvent *e) override {
    if (e->type() != plat::WindowMessageEvent::EventType()) return QObject::event(e);
    auto *m = static_cast<plat::WindowMessageEvent *>(e);
    got.push_back({m->message(), m->wparam(), m->lparam()});
    return true;
  }
  // Delivers what was posted, then the messages of id.
  std::vector<Message> Of(uint32_t id) {
    QApplication::processEvents();
    std::vector<Message> out;
    for (const Message &m : got)
      if (m.id == id) out.push_back(m);
    return out;
  }
  std::vector<Message> got;

private:
  plat::LiveWindow live_;
};

// The Global Status view's records: two controllers per server.
class StatusList : public host::CGlobalStatus {
public:
  struct Server {
    explicit Server(uint32_t a) : address(a) {}
    uint32_t address;
    std::deque<common::CControllerActivity> activity = std::deque<common::CControllerActivity>(2);
    std::vector<sockaddr_in> noted;
  };
  std::deque<Server> servers;
  void Add(const char *dotted) { servers.emplace_back(Address(dotted)); }
  MessageLog window;

  size_t GetServerCount() const override { return servers.size(); }
  uint32_t GetServerAddress(size_t i) const override { return i < servers.size() ? servers[i].address : 0; }
  void SetServerState(size_t, int) override {}
  void SetServerSystemName(size_t, const std::string &) override {}
  uint8_t GetServerLoginIndex(size_t) const override { return 0; }
  int FindServerByAddress(uint32_t address) const override {
    for (size_t i = 0; i < servers.size(); ++i)
      if (servers[i].address == address) return int(i);
    return -1;
  }
  void NoteServerEvent(int i, const sockaddr_in &sender) override {
    std::lock_guard<std::mutex> hold(lock_);
    servers.at(size_t(i)).noted.push_back(sender);
  }
  common::CControllerActivity GetControllerActivity(int i, int c) const override {
    if (i < 0 || size_t(i) >= servers.size() || c < 0 || size_t(c) >= servers[size_t(i)].activity.size())
      return common::CControllerActivity::Zero();
    return servers[size_t(i)].activity[size_t(c)];
  }
  bool UpdateControllerActivity(int i, uint32_t address, int c,
                                const std::function<void(common::CControllerActivity &)> &change) override {
    if (i < 0 || size_t(i) >= servers.size() || servers[size_t(i)].address != address || c < 0 ||
        size_t(c) >= servers[size_t(i)].activity.size())
      return false;
    change(servers[size_t(i)].activity[size_t(c)]);
    return true;
  }
  QObject *MessageTarget() const override { return const_cast<MessageLog *>(&window); }

private:
  std::mutex lock_;
};

// A packet of the forwarder: code, address, sequence numbers, controller type.
inline proto::KivsEventInfo Packet(uint32_t code, uint32_t seq = 1, uint32_t last = 1, uint8_t type = 0) {
  proto::KivsEventInfo e;
  e.event_code = code;
  e.seq_no = seq;
  e.last_seq_no = last;
  e.time = 999999990;
  e.detail = {0, type, 0, 0};
  return e;
}

// Hands a packet to the application as the listener does.
inline void Deliver(host::CClientApp &app, const sockaddr_in *sender, const proto::KivsEventInfo &event) {
  auto bytes = proto::encode_fields(event);
  app.OnControllerEvent(sender, bytes.data(), bytes.size());
}

// Sends one packet to the listener on port as the forwarder does; the echo
// (44 bytes) or none.
inline std::optional<std::array<uint8_t, 44>> SendToListener(uint16_t port, const proto::KivsEventInfo &event) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to = Sender("127.0.0.1");
  to.sin_port = htons(port);
  const auto bytes = proto::encode_fields(event);
  std::array<uint8_t, 44> echo{};
  size_t got = 0;
  timeval limit{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 &&
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()))
    for (ssize_t n; got < echo.size() && (n = recv(fd, echo.data() + got, echo.size() - got, 0)) > 0;)
      got += size_t(n);
  close(fd);
  if (got != echo.size()) return std::nullopt;
  return echo;
}

// The effective alarms of the working table's entry of code.
inline void SetAlarms(int32_t code, uint32_t alarms) {
  auto table = host::EventDefinitionTableCopy();
  for (auto &d : table)
    if (d.code == code) d.effectiveAlarms = alarms;
  host::CopyIntoEventDefinitionTable(table, -1);
}

} // namespace hostevents
