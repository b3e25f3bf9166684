// Sign-on through the host link to the real kivserv.
#include <algorithm>

#include "clients/host/link/link_texts.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/support/ports.h"

namespace hostlink {
namespace {

using host::CServerConnection;

// Signs on to a running kivserv and checks more than Login's result of 0 or -2: the bytes left in
// the connection's buffer, the server processes that Servers lists, the boxes shown and the state
// kept for the server. The connections are built on the shared app, whose port and current server
// decide where Login goes, so a test changes those first.
class SignOn : public RealServer {};

TEST_F(SignOn, TheRightPasswordSignsOnWithTheAccountsRight) {
  CServerConnection admin(app), user(app);
  EXPECT_EQ(admin.Login(kAdmin, password), 0);
  EXPECT_EQ(admin.m_Buffer[10], 3) << "decided, administrator";
  EXPECT_EQ(user.Login(kUser, password), 0);
  EXPECT_EQ(user.m_Buffer[10], 2) << "decided, no right";
  EXPECT_EQ(user.Login(std::string(kLongName) + "567890abc", password), 0) << "names are cut to 31 characters";
  EXPECT_EQ(boxes.WaitCursorDepth(), 0);
  admin.Disconnect();
  user.Disconnect();
}

TEST_F(SignOn, AWrongPasswordIsRefusedWithoutABox) {
  CServerConnection c(app);
  EXPECT_EQ(c.Login(kAdmin, password + "x"), -2);
  EXPECT_EQ(c.Login("nosuchuser", password), -2);
  EXPECT_TRUE(boxes.Boxes().empty());
  // A refusal is still an answer, so the server counts as online, unlike after the failed
  // connection to a closed port.
  EXPECT_EQ(status.servers[0].state, host::CGlobalStatus::kServerOnline);
  c.Disconnect();
}

TEST_F(SignOn, NoCredentialsStayInTheBuffer) {
  CServerConnection c(app);
  for (const std::string &tried : {password, password + "x"}) {
    c.Login(kAdmin, tried);
    EXPECT_TRUE(std::all_of(c.m_Buffer.begin() + 16, c.m_Buffer.begin() + 80, [](uint8_t b) { return b == 0; }));
    // Built from iterators, the string keeps the zero bytes, so the search covers the whole
    // buffer; finding password would also catch the wrong one, which begins with it.
    const std::string buffer(c.m_Buffer.begin(), c.m_Buffer.end());
    EXPECT_EQ(buffer.find(password), std::string::npos);
  }
  c.Disconnect();
}

TEST_F(SignOn, SigningOnAgainEndsTheFirstServer) {
  CServerConnection c(app);
  ASSERT_EQ(c.Login(kAdmin, password), 0);
  ASSERT_TRUE(kivtest::wait_until([&] { return Servers().size() == 1; }, std::chrono::seconds(5)));
  const pid_t first = Servers().front();
  ASSERT_EQ(c.Login(kUser, password), 0);
  // One server alone proves nothing, as the first may still be the one running; its process id
  // must have changed too.
  EXPECT_TRUE(kivtest::wait_until(
      [&] {
        const auto now = Servers();
        return now.size() == 1 && now.front() != first;
      },
      std::chrono::seconds(5)));
  c.Disconnect();
}

TEST_F(SignOn, AClosedPortMarksTheServerUnreachable) {
  app.m_DataPort = kivtest::free_loopback_port();
  CServerConnection c(app);
  boxes.ExpectBox(host::texts::kConnectError, plat::IDOK);
  EXPECT_EQ(c.Login(kAdmin, password), -2);
  EXPECT_EQ(status.servers[0].state, host::CGlobalStatus::kServerUnreachable);
  EXPECT_EQ(status.servers[0].system_name, "");
  EXPECT_EQ(c.m_LastTransportFailure, host::kTransportCommunication);
  EXPECT_EQ(c.Socket(), plat::INVALID_SOCKET);
  EXPECT_EQ(boxes.WaitCursorDepth(), 0);
}

TEST_F(SignOn, NoCurrentServerSignsNothingOn) {
  app.m_CurrentServer = 1; // past the list
  CServerConnection c(app);
  EXPECT_EQ(c.Login(kAdmin, password), -2);
  // Login gives up before it reaches a server, and without the box that a failed connection shows.
  EXPECT_TRUE(Servers().empty());
  EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace
} // namespace hostlink
