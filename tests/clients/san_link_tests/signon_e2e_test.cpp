// Sign-on through the link to the real kivserv.
#include <algorithm>

#include "clients/san/link/link_texts.h"
#include "protocol/bytes.h"
#include "tests/clients/san_link_tests/real_server.h"
#include "tests/support/ports.h"

namespace linktest {
namespace {

using san::CServerConnection;

// Signs on to the real server stack, started afresh for each test, and checks the outcome from
// both ends. The client side shows in Login's result, the reply left in m_Buffer and
// m_LastServerError; the server side shows in its log and its list of running processes.
// RefusedChecks counts one log line, which tells how many password checks a single Login call
// really caused.
class SignOn : public RealServer {
protected:
  // Failed password checks the server has counted so far.
  size_t RefusedChecks() const {
    const std::string log = ServerLog(), line = "kiv_passwordcheck: f0a1";
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
};

TEST_F(SignOn, TheRightPasswordSignsOnWithTheAccountsRight) {
  CServerConnection admin(context), user(context);
  EXPECT_EQ(admin.Login(kAdmin, password, 3), 0);
  // Byte 10 of the reply combines two bits: 2 for decided and 1 for the administrator right, so 3
  // here and 2 for the plain user.
  EXPECT_EQ(admin.m_Buffer[10], 3) << "decided, administrator";
  EXPECT_EQ(user.Login(kUser, password, 0), 0);
  EXPECT_EQ(user.m_Buffer[10], 2) << "decided, no right";
  // Each wait cursor a sign-on put up has been taken down again.
  EXPECT_EQ(boxes.WaitCursorDepth(), 0);
  EXPECT_EQ(RefusedChecks(), 0u);
}

TEST_F(SignOn, AWrongPasswordIsTriedAsOftenAsAskedOnOneConnection) {
  CServerConnection c(context);
  EXPECT_EQ(c.Login(kAdmin, password + "x", 3), -2);
  EXPECT_EQ(RefusedChecks(), 3u) << ServerLog();
  EXPECT_EQ(Servers().size(), 1u) << "one connection";
  // The count runs on from the three refusals above, so a single try makes it 4.
  EXPECT_EQ(c.Login(kAdmin, "wrong", 0), -2);
  EXPECT_EQ(RefusedChecks(), 4u) << "tries 0 is one try";
  EXPECT_EQ(c.Login("nosuchuser", password, 1), -2);
  c.Disconnect();
}

TEST_F(SignOn, NamesAreCutTo31Characters) {
  CServerConnection c(context);
  // Nine characters are added to reach 40, so kLongName has 31 and the cut gives back exactly that
  // name.
  const std::string forty = std::string(kLongName) + "567890abc";
  ASSERT_EQ(forty.size(), 40u);
  EXPECT_EQ(c.Login(forty, password, 1), 0);
}

TEST_F(SignOn, NoCredentialsStayInTheBuffer) {
  CServerConnection c(context);
  ASSERT_EQ(c.Login(kAdmin, password, 1), 0);
  // Bytes 16 to 79 must be zero after a success and, below, after a refusal as well.
  EXPECT_TRUE(std::all_of(c.m_Buffer.begin() + 16, c.m_Buffer.begin() + 80, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(c.Login(kAdmin, password + "x", 1), -2);
  EXPECT_TRUE(std::all_of(c.m_Buffer.begin() + 16, c.m_Buffer.begin() + 80, [](uint8_t b) { return b == 0; }));
  // Searches the whole buffer, not just those 64 bytes. The refused password begins with the right
  // one, so a leftover of either would be found.
  const std::string buffer(c.m_Buffer.begin(), c.m_Buffer.end());
  EXPECT_EQ(buffer.find(password), std::string::npos);
}

TEST_F(SignOn, SigningOnAgainEndsTheOldServer) {
  CServerConnection c(context);
  ASSERT_EQ(c.Login(kAdmin, password, 1), 0);
  // The server process appears and ends on its own time, so its list is polled rather than read
  // once.
  ASSERT_TRUE(kivtest::wait_until([&] { return Servers().size() == 1; }, std::chrono::seconds(5)));
  const pid_t first = Servers().front();
  ASSERT_EQ(c.Login(kUser, password, 1), 0);
  EXPECT_TRUE(kivtest::wait_until(
      [&] {
        // One snapshot serves both conditions, and the size test guards front() on an empty list.
        // The size alone would not do, as it also holds while only the old server runs.
        const auto now = Servers();
        return now.size() == 1 && now.front() != first;
      },
      std::chrono::seconds(5)));
}

TEST_F(SignOn, AClosedPortMarksTheServerOffline) {
  // Replaces the port that SetUp stored with one nobody listens on.
  context.data_port = kivtest::free_loopback_port();
  CServerConnection c(context);
  boxes.ExpectBox(san::texts::kConnectError, plat::IDOK);
  EXPECT_EQ(c.Login(kAdmin, password, 3), -2);
  // One box and one mark although three tries were allowed: the tries are for passwords, not for
  // connecting.
  EXPECT_EQ(offline_marks, 1);
  EXPECT_EQ(c.Socket(), plat::INVALID_SOCKET);
}

TEST_F(SignOn, CommandsNeedTheSignOnAndTheRight) {
  CServerConnection c(context);
  // Connects without signing on, so the server itself has to refuse the command.
  ASSERT_EQ(c.Connect(context.current_server_address), 0);
  EXPECT_EQ(c.GetPhysDeviceInfo(0, 0, 0, 0), -2);
  EXPECT_EQ(proto::get_u16le(&c.m_Buffer[12]), 0xF09C) << "login is required";
  ASSERT_EQ(c.Login(kUser, password, 1), 0);
  EXPECT_EQ(c.MakePhysDevOnline(0, 0, 1), -2);
  EXPECT_EQ(c.m_LastServerError, 0xF080) << "not super-user";
  EXPECT_EQ(c.MakePhysDevHotspare(0, 0, 1), -2);
  EXPECT_EQ(c.m_LastServerError, 0xF080);
}

} // namespace
} // namespace linktest
