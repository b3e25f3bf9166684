// The SCSI channels' discovery against answers the simulated host never
// gives, from the scripted fake: a device query that answers a target
// behind the one asked ends that channel instead of asking forever, and a
// refusal other than "no more devices" ends the discovery.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>

#include "clients/platform/sockets.h"
#include "clients/san/link/ctrl_opt_channels.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/fake_server.h"

namespace {

using clienttest::Bytes;
using clienttest::FakeServer;

constexpr size_t kSub = 113, kTarget = 109, kChannel = 110, kData = 156;

class ChannelAnswers : public ::testing::Test {
protected:
  ChannelAnswers() {
    plat::LoadSocketLibrary();
    context.interaction = &boxes;
    context.current_server_address = htonl(INADDR_LOOPBACK);
    context.data_port = fake.port();
    link.m_NewInterface = 1;
    EXPECT_EQ(link.Connect(context.current_server_address), 0);
  }
  // Information: two channels of 16 targets; devices by device(channel,
  // target asked), which fills the record or returns a firmware status.
  void Serve(std::function<uint16_t(int, int, uint8_t *)> device) {
    fake.Respond([device](const Bytes &request) {
      Bytes r = FakeServer::NcmdReply(request);
      if (request[kSub] == 1) {
        r[kData + 176] = 2;
        r[kData + 180] = r[kData + 181] = 16;
      } else if (request[kSub] == 5) {
        asked++;
        if (const uint16_t status = device(request[kChannel], request[kTarget], &r[kData]); status)
          proto::put_u16le(&r[22], status);
      } else if (request[kSub] == 201) {
        r[kData + 2] = 20;
        r[kData + 4] = 16;
      }
      return FakeServer::One(r);
    });
  }
  static inline std::atomic<int> asked{0};
  clienttest::ScriptedBoxes boxes;
  san::ClientContext context;
  FakeServer fake;
  san::CServerConnection link{context};
};

TEST_F(ChannelAnswers, AnAnswerBehindTheTargetAskedEndsTheChannel) {
  asked = 0;
  // Channel 0 always answers its tape at target 0; channel 1 a disk at 3.
  Serve([](int channel, int, uint8_t *rec) -> uint16_t {
    rec[1] = uint8_t(channel);
    rec[2] = channel == 0 ? 0 : 3;
    rec[128] = channel == 0 ? 1 : 0;
    return 0;
  });
  san::ChannelDiscovery d;
  ASSERT_EQ(san::DiscoverChannels(link, d), 0);
  EXPECT_FALSE(d.enabled[0]);
  EXPECT_FALSE(d.settings[0].Held());
  EXPECT_TRUE(d.enabled[1]);
  EXPECT_EQ(d.settings[1].target, 3);
  EXPECT_EQ(d.settings[1].speed, 20);
  EXPECT_EQ(asked, 3) << "target 0, then 1 answered by 0, then channel 1";
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ChannelAnswers, ARefusalOtherThanNoMoreDevicesEndsTheDiscovery) {
  asked = 0;
  Serve([](int channel, int, uint8_t *) -> uint16_t { return channel == 0 ? 0x8124 : 0x8106; });
  san::ChannelDiscovery d;
  ASSERT_EQ(san::DiscoverChannels(link, d), 0);
  EXPECT_FALSE(d.enabled[0]) << "no more devices: the channel has none";
  EXPECT_EQ(d.absent, 1);
  EXPECT_TRUE(d.enabled[1]) << "left as shown, without a setting";
  EXPECT_FALSE(d.settings[1].Held());
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(boxes.Boxes().empty()) << "the queries are quiet";
}

} // namespace
