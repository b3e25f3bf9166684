// What kiv2cl's link tests share: an application object aimed at one
// server on the loopback address (a Global Status list of its own),
// scripted boxes that fail the test when an unexpected one shows, and the
// box texts a test saw.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/platform/sockets.h"
#include "tests/clients/support/client_test_support.h"

namespace hostlink {

// The Global Status view's server records, as plain records.
class StatusList : public host::CGlobalStatus {
public:
  struct Server {
    uint32_t address = 0;
    int state = kServerOnline;
    std::string system_name;
    uint8_t login_index = 0;
  };
  std::vector<Server> servers;

  size_t GetServerCount() const override { return servers.size(); }
  uint32_t GetServerAddress(size_t i) const override { return i < servers.size() ? servers[i].address : 0; }
  void SetServerState(size_t i, int state) override { servers.at(i).state = state; }
  void SetServerSystemName(size_t i, const std::string &name) override { servers.at(i).system_name = name; }
  uint8_t GetServerLoginIndex(size_t i) const override { return i < servers.size() ? servers[i].login_index : 0; }
};

class HostLinkTest : public ::testing::Test {
protected:
  HostLinkTest() {
    plat::LoadSocketLibrary();
    status.servers.push_back({htonl(INADDR_LOOPBACK), host::CGlobalStatus::kServerOnline, "Linux", 0});
    app.m_GlobalStatus = &status;
    app.m_Interaction = &boxes;
  }
  ~HostLinkTest() override { plat::LoadSocketLibrary(); }

  // Remembers user and password as pair 0, the current server's.
  void Remember(const std::string &user, const std::string &password) {
    app.m_UserNames = {user};
    app.m_Passwords = {password};
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto &b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }

  clienttest::ScriptedBoxes boxes;
  StatusList status;
  host::CClientApp app;
};

} // namespace hostlink
