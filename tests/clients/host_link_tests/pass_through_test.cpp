// The pass-through exchange against the scripted fake: reply checks and
// their boxes, the quiet flag, the residue, the re-sign-on after a reset,
// oversized data, the lighter try and the paged group read.
#include <functional>

#include "clients/host/link/link_texts.h"
#include "protocol/bytes.h"
#include "tests/clients/host_link_tests/fake_fixture.h"

namespace hostlink {
namespace {

namespace texts = host::texts;
using host::kDirFromController;
using host::kDirToController;

class PassThrough : public FakeLink {
protected:
  void SetUp() override {
    FakeLink::SetUp();
    c.m_NewInterface = 1;
  }
  // A read of n bytes from the current controller (controller information).
  int Read(uint32_t n) {
    c.m_Buffer.fill(0);
    c.m_Buffer[113] = 1;
    return c.SendNcmdToCurrentController(n, kDirFromController);
  }
};

TEST_F(PassThrough, TheResidueLeavesTheBytesTransferred) {
  struct Case {
    uint32_t residue;
    uint32_t transferred;
  };
  for (const Case k : {Case{0, 512}, Case{100, 412}, Case{512, 0}, Case{513, 0}, Case{0xFFFFFFF0, 512},
                       Case{0x80000010, 512}}) {
    Reply([&](const Bytes &request) { return FakeServer::NcmdReply(request, 0, k.residue); });
    ASSERT_EQ(Read(512), 0) << k.residue;
    EXPECT_EQ(proto::get_u32le(&c.m_Buffer[96]), k.transferred) << k.residue;
  }
}

TEST_F(PassThrough, EveryFailedCheckShowsItsBox) {
  // A reply that never came: the buffer still holds the request.
  fake.Queue(Answer{{}, true, false});
  boxes.ExpectBox(texts::kCommunicationError, plat::IDOK);
  boxes.ExpectBox(texts::kCommandMismatch, plat::IDOK);
  EXPECT_EQ(Read(16), -2);
  EXPECT_EQ(c.m_LastTransportFailure, host::kTransportMismatch);

  ASSERT_EQ(c.Connect(app.GetCurrentServerAddress()), 0);
  // A refusal is a 16-byte reply: its status, and its length.
  Reply([](const Bytes &request) {
    Bytes r = FakeServer::ReplyTo(request, 16);
    proto::put_u16le(&r[12], 0xF1D4);
    return r;
  });
  boxes.ExpectBox("Error returned by Kiv server. Error code : 0xf1d4.", plat::IDOK);
  boxes.ExpectBox(texts::kCommunicationError, plat::IDOK);
  EXPECT_EQ(Read(16), -2);
  EXPECT_EQ(c.m_LastServerError, 0xF1D4u);

  Reply([](const Bytes &request) {
    Bytes r = FakeServer::NcmdReply(request);
    r[4] = 0xB2;
    r[7] = 9;
    return r;
  });
  boxes.ExpectBox("Error returned by Kiv server. Error code : 0x9.", plat::IDOK);
  boxes.ExpectBox(texts::kCommandMismatch, plat::IDOK);
  EXPECT_EQ(Read(16), -2);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

TEST_F(PassThrough, TheQuietFlagSilencesOnlyTheNextFirmwareBox) {
  Reply([](const Bytes &request) { return FakeServer::NcmdReply(request, 0x0104); });
  c.m_Quiet = 1;
  EXPECT_EQ(Read(16), -2);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(c.m_LastFirmwareStatus, 0x0104u);
  EXPECT_EQ(c.m_Quiet, 0u);
  boxes.ExpectBox("Error returned by firmware. Error code : 0x104.", plat::IDOK);
  EXPECT_EQ(Read(16), -2);
}

TEST_F(PassThrough, AResetSignsOnAgainAndResendsOnceWhenRemembered) {
  Remember("kivroot", "secret");
  fake.Queue(FakeServer::Reset());
  EXPECT_EQ(Read(16), 0);
  auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1][4], 23) << "signed on again";
  EXPECT_EQ(requests[2], requests[0]) << "the same request, resent";
  EXPECT_EQ(fake.Connections(), 2);
  EXPECT_TRUE(boxes.Boxes().empty());

  // A second reset signs on again but sends nothing more.
  fake.Queue(FakeServer::Reset());
  Bytes sign_on(80, 0);
  sign_on[4] = 23;
  fake.Queue(FakeServer::One(FakeServer::ReplyTo(sign_on, 16)));
  fake.Queue(FakeServer::Reset());
  boxes.ExpectBox(texts::kCommunicationError, plat::IDOK);
  boxes.ExpectBox(texts::kCommandMismatch, plat::IDOK);
  EXPECT_EQ(Read(16), -2);
  requests = fake.Requests();
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[6][4], 23);
}

TEST_F(PassThrough, AResetFailsTheCommandWhenNotRemembered) {
  app.m_RememberPassword = 0;
  fake.Queue(FakeServer::Reset());
  boxes.ExpectBox(texts::kCommunicationError, plat::IDOK);
  boxes.ExpectBox(texts::kCommandMismatch, plat::IDOK);
  EXPECT_EQ(Read(16), -2);
  EXPECT_EQ(fake.RequestCount(), 1u);
  EXPECT_EQ(fake.Connections(), 1);
}

TEST_F(PassThrough, DataThatDoesNotFitTheBufferIsNotSent) {
  boxes.ExpectBox(texts::kCommunicationError, plat::IDOK);
  EXPECT_EQ(c.CreateNewConf(Bytes(8192 - 156 + 1, 1)), -2);
  boxes.ExpectBox(texts::kCommunicationError, plat::IDOK);
  EXPECT_EQ(Read(8192 - 156 + 1), -2);
  EXPECT_EQ(fake.RequestCount(), 0u);
  EXPECT_EQ(c.m_LastTransportFailure, host::kTransportCommunication);
  EXPECT_EQ(c.CreateNewConf(Bytes(8192 - 156, 1)), 0);
  EXPECT_EQ(Last().size(), 8192u);
  // A page number above the length is no length.
  c.m_Buffer.fill(0);
  EXPECT_EQ(c.SendNcmdToCurrentController((5u << 24) + 4096, kDirFromController), 0);
}

TEST_F(PassThrough, TheTryChecksLighter) {
  struct Case {
    uint16_t status;
    uint16_t firmware;
    uint32_t residue;
    int expected;
  };
  for (const Case k : {Case{0, 0, 0, 1}, Case{0, 0, 4, 0}, Case{0xF256, 0, 0, 0}, Case{0, 0x8002, 0, 0}}) {
    Reply([&](const Bytes &request) {
      Bytes r = FakeServer::NcmdReply(request, k.firmware, k.residue);
      proto::put_u16le(&r[12], k.status);
      return r;
    });
    c.m_Buffer.fill(0);
    c.m_Quiet = 1;
    EXPECT_EQ(c.TrySendNcmd(64, kDirFromController), k.expected);
    EXPECT_EQ(c.m_Quiet, 1u) << "left as it was";
    EXPECT_EQ(proto::get_u32le(&c.m_Buffer[96]), 64u) << "no residue applied";
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The group reader's fake controller: a group of size bytes, patterned,
// handed out to the try (7936 bytes asked) or in 4096-byte pages (the page
// in bits 24-31 of the length); "more" (residue bit 31) while bytes are left.
Bytes GroupReply(const Bytes &request, size_t size, bool runaway = false) {
  const uint32_t length = proto::get_u32le(&request[16]);
  const size_t page = length >> 24, asked = length & 0xFFFFFF;
  const size_t from = asked == 7936 ? 0 : page * 4096;
  const size_t n = from < size ? std::min(asked, size - from) : 0;
  const bool more = runaway || from + n < size;
  Bytes r = FakeServer::NcmdReply(request, 0, more ? 0x80000000u : uint32_t(asked - n));
  for (size_t i = 0; i < n; ++i) r[156 + i] = uint8_t((from + i) * 7);
  return r;
}

TEST_F(PassThrough, AGroupIsReadWholeOrInPages) {
  for (const size_t size : {size_t(7936), size_t(5000), size_t(9000)}) {
    SCOPED_TRACE(size);
    const size_t before = fake.RequestCount();
    Reply([size](const Bytes &request) { return GroupReply(request, size); });
    Bytes record(4 + 16384 + 8, 0xEE);
    ASSERT_EQ(c.GetGroupConfInfo(3, std::span(record).first(4 + 16384)), 0);
    EXPECT_EQ(proto::get_u32le(record.data()), size);
    bool same = true;
    for (size_t i = 0; i < size; ++i) same = same && record[4 + i] == uint8_t(i * 7);
    EXPECT_TRUE(same);
    EXPECT_EQ(record[4 + 16384], 0xEE);
    const auto requests = fake.Requests();
    EXPECT_EQ(requests.size() - before, size == 7936 ? 1u : 1 + (size + 4095) / 4096);
    EXPECT_EQ(proto::get_u16le(&requests.back()[114]), 3);
    EXPECT_EQ(c.m_Quiet, 0u);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PassThrough, AGroupReadStopsAtTheRecordAndAtTheLastPage) {
  // More than the record holds: nothing past it.
  Reply([](const Bytes &request) { return GroupReply(request, 9000); });
  Bytes record(4 + 6000 + 8, 0xEE);
  EXPECT_EQ(c.GetGroupConfInfo(0, std::span(record).first(4 + 6000)), -2);
  EXPECT_EQ(record[4 + 6000], 0xEE);
  // A continuation bit that never clears.
  const size_t before = fake.RequestCount();
  Reply([](const Bytes &request) { return GroupReply(request, 0, true); });
  Bytes big(4 + 257 * 4096);
  EXPECT_EQ(c.GetGroupConfInfo(0, big), -2);
  EXPECT_EQ(fake.RequestCount() - before, 1u + 256u) << "the try and 256 pages";
  // No such group: -1, no box, no pages.
  Reply([](const Bytes &request) { return FakeServer::NcmdReply(request, 0x8002); });
  EXPECT_EQ(c.GetGroupConfInfo(9, big), -1);
  EXPECT_EQ(c.GetGroupConfInfoFirst(9), -1);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PassThrough, TheEnvironmentStatusCopiesWhatCame) {
  Reply([](const Bytes &request) {
    Bytes r = FakeServer::NcmdReply(request, 0, 4096 - 10);
    std::fill(r.begin() + 156, r.end(), 0x42);
    return r;
  });
  Bytes out(5000, 0xEE);
  EXPECT_EQ(c.GetEnvStatus(1, 255, out), 0);
  EXPECT_EQ(out[9], 0x42);
  EXPECT_EQ(out[10], 0xEE);
  // A reply that says it moved more than was asked copies at most 4096.
  Reply([](const Bytes &request) {
    Bytes r = FakeServer::NcmdReply(request, 0, 0);
    proto::put_u32le(&r[96], 0x00FFFFFF); // overwritten by the residue step unless bit 31
    proto::put_u32le(&r[24], 0x80000000u);
    std::fill(r.begin() + 156, r.end(), 0x43);
    return r;
  });
  std::fill(out.begin(), out.end(), 0xEE);
  EXPECT_EQ(c.GetEnvStatus(1, 255, out), 0);
  EXPECT_EQ(out[4095], 0x43);
  EXPECT_EQ(out[4096], 0xEE);
}

} // namespace
} // namespace hostlink
