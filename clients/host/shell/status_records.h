// The Global Status view's server records as the shell reads and marks
// them, until the view itself comes: plain records that the start-up (or
// a test) fills, with the probe, the group loading and the controller
// list reply kept as hooks. The window is an empty MDI child.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "clients/host/link/client_app.h"

namespace host {

// Controllers a server record holds.
inline constexpr size_t kMaxServerControllers = 48;

class ServerStatusRecords : public CGlobalStatus {
public:
  struct Server {
    std::string name;
    uint32_t address = 0; // network order
    int state = kServerOnline;
    std::string system_name;
    uint8_t login_index = 0;
    std::vector<ControllerListEntry> controllers;
    std::array<common::CControllerActivity, kMaxServerControllers> activity{};
  };

  size_t GetServerCount() const override;
  uint32_t GetServerAddress(size_t server) const override;
  void SetServerState(size_t server, int state) override;
  void SetServerSystemName(size_t server, const std::string &name) override;
  uint8_t GetServerLoginIndex(size_t server) const override;
  int FindServerByAddress(uint32_t address) const override;
  common::CControllerActivity *GetControllerActivity(int server, int controller) override;
  int GetServerState(size_t server) const override;
  std::string GetServerName(size_t server) const override;
  void SetServerLoginIndex(size_t server, uint8_t index) override;
  std::vector<ControllerListEntry> GetControllers(size_t server) const override;
  // A controller-list reply: the 16-byte header, its controller byte (8)
  // the count, then one u32 word per controller; at most 48, and only the
  // words the length holds.
  void LoadControllers(size_t server, const uint8_t *reply, size_t length) override;
  int Probe(size_t server) override;
  void DeleteServers() override;
  void LoadServerGroup() override;
  void SetFocusTile(uint32_t tile) override { focus_tile = tile; }
  void Invalidate() override;
  QObject *MessageTarget() const override { return window; }

  // Appends a server; returns its index.
  size_t AddServer(Server server);
  // Server i (copied under the lock); a default record past the end.
  Server Record(size_t server) const;

  // The hooks: one probe of a record (1 when it answered; none: 0), and
  // the servers of the current group (none: the list stays empty).
  std::function<int(Server &)> probe;
  std::function<std::vector<Server>()> load_group;
  uint32_t focus_tile = 0;
  int probes = 0; // probes run
  int loads = 0;  // group loads
  QWidget *window = nullptr;

private:
  mutable std::mutex lock_;
  std::vector<Server> servers_;
};

} // namespace host
