// The performance trace's requests and the valid-device reads against the
// real kivserv and kivdrvd on the simulated host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "clients/san/link/link_texts.h"
#include "protocol/bytes.h"
#include "protocol/perf_records.h"
#include "protocol/status.h"
#include "tests/clients/san_link_tests/real_server.h"

namespace capturetest {
namespace {

using san::CServerConnection;
namespace st = proto::status;

// Offsets into the connection's m_Buffer after a reply: where the record starts and where the
// trace page starts.
constexpr size_t kRecordAt = 32;
constexpr size_t kPageAt = 84;

// Gives each test a running server and an administrator already signed on. A test that needs
// another identity, or none, makes a second connection from the same context.
class SanTraceRequests : public linktest::RealServer {
protected:
  void SetUp() override {
    RealServer::SetUp();
    // A fatal failure in the base set-up returns only from that function, so without this test the
    // login would go on against a server that may not be up.
    if (HasFatalFailure()) return;
    ASSERT_EQ(admin.Login(kAdmin, password, 1), 0);
  }
  void TearDown() override {
    // Disconnects while the server stack is still there, before the base class takes it down.
    admin.Disconnect();
    RealServer::TearDown();
  }
  uint32_t RecordWord(const CServerConnection &c, size_t at) const {
    return proto::get_u32le(&c.m_Buffer[kRecordAt + at]);
  }

  CServerConnection admin{context};
};

TEST_F(SanTraceRequests, AnAdministratorRunsTheTraceAndReadsItsPages) {
  ASSERT_EQ(admin.EnablePerfTrace(0), 0) << std::hex << admin.m_LastServerError << " "
                                         << admin.m_Capture.last_record_status;
  // The first-page request sends no data area, and still gets its answer.
  ASSERT_EQ(admin.FirstPerfTraceData(), 0) << std::hex << admin.m_Capture.last_record_status;
  // Taken out before the next request, whose reply puts its own record in the same buffer.
  const uint32_t first = RecordWord(admin, 12);
  ASSERT_EQ(admin.GetPerfTraceData(first), 0) << std::hex << admin.m_Capture.last_record_status;
  EXPECT_GT(RecordWord(admin, 4), 0u) << "the page's length";
  EXPECT_EQ(admin.m_Buffer[kPageAt], proto::perf::kHeader) << "the trace opens with its header record";
  EXPECT_STREQ(reinterpret_cast<const char *>(&admin.m_Buffer[kPageAt + 4]), proto::perf::kHeaderText);

  EXPECT_EQ(admin.PausePerfTrace(), 0);
  EXPECT_EQ(admin.UnpausePerfTrace(), 0);
  // A refused interval returns -2 with the reason in the record status, and the calls after it
  // show that the trace can still be controlled.
  EXPECT_EQ(admin.SetPerfTraceInterval(0), -2);
  EXPECT_EQ(admin.m_Capture.last_record_status, st::kIntervalZero);
  EXPECT_EQ(admin.SetPerfTraceInterval(7), 0);
  EXPECT_EQ(admin.DisablePerfTrace(), 0);
}

TEST_F(SanTraceRequests, AUserMayNotControlTheTrace) {
  CServerConnection user(context);
  ASSERT_EQ(user.Login(kUser, password, 1), 0);
  EXPECT_EQ(user.EnablePerfTrace(0), -2);
  EXPECT_EQ(user.m_LastServerError, st::kNotSuperUser);
  // Zero here shows that the refusal came as a server's answer and not from a lost link.
  EXPECT_EQ(user.m_CommError, 0);
  user.Disconnect();
}

TEST_F(SanTraceRequests, ValidDeviceReadsReturnTheirRecords) {
  ASSERT_EQ(admin.GetControllerList(), 0);
  // The reads below address controller 0, so the list must hold at least one.
  ASSERT_GT(admin.m_Buffer[8], 0);
  ASSERT_EQ(admin.GetLogDevInfoIoctl(0, 0), 0);
  EXPECT_EQ(proto::get_u16le(&admin.m_Buffer[kRecordAt]), 0) << "logical drive 0 of the first controller";
  EXPECT_EQ(admin.m_Buffer[kRecordAt + 9], 0);
  ASSERT_EQ(admin.GetPhysDevInfoIoctl(0, 0, 0, 0), 0);
  EXPECT_EQ(proto::get_u16le(&admin.m_Buffer[kRecordAt]), 0) << "the device at 0:0";
  EXPECT_EQ(admin.m_Buffer[kRecordAt + 9], 0);
  EXPECT_EQ(admin.m_Buffer[kRecordAt + 10], 0);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(SanTraceRequests, ARefusedDeviceReadShowsItsBox) {
  // Before sign-on kivserv serves no remote driver request.
  CServerConnection unsigned_on(context);
  ASSERT_EQ(unsigned_on.Connect(context.current_server_address), 0);
  char text[96];
  std::snprintf(text, sizeof text, san::texts::kServerError, unsigned(st::kLoginRequired));
  // The box is announced before the call that raises it, as the call does not return until the box
  // has been answered.
  boxes.ExpectBox(text, plat::IDOK);
  EXPECT_EQ(unsigned_on.GetLogDevInfoIoctl(0, 0), -2);
  EXPECT_EQ(unsigned_on.m_LastServerError, st::kLoginRequired);
  EXPECT_TRUE(boxes.AllExpectedShown());
  unsigned_on.Disconnect();
  // A connection that is gone: the communication box.
  boxes.ExpectBox(san::texts::kCommunicationError, plat::IDOK);
  // Both failures return -2. The communication error flag is what tells this lost link from the
  // refusal above.
  EXPECT_EQ(unsigned_on.GetPhysDevInfoIoctl(0, 0, 0, 0), -2);
  EXPECT_EQ(unsigned_on.m_CommError, 1);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

} // namespace
} // namespace capturetest
