// The controller window on data the real server side never sends: a
// channel fault mask (the daemon leaves the byte 0) and a logical drive
// with a RAID code above 9.
#include <gtest/gtest.h>

#include <algorithm>

#include "clients/san/card/card_window.h"
#include "clients/san/card/item_drawing.h"
#include "clients/san/client_messages.h"
#include "tests/clients/san_card_tests/card_fixture.h"
#include "tests/clients/san_card_tests/relayed_server.h"

namespace cardtest {
namespace {

using OddReplies = CardTest;

constexpr uint8_t kControllerInfoNew = 47;
constexpr size_t kFaultMaskByte = 117;

// Pure red pixels of the rendered device view within channel's box.
int RedPixelsOfChannel(san::CCardView &view, int channel) {
  const san::CardModel &m = view.Model();
  const QImage image = view.Render();
  const int left = m.leftMargin + m.ChannelBoxLeft(channel);
  const int right = left + m.channels[size_t(channel)].box_width;
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x)
      red += image.pixel(x, y) == qRgb(255, 0, 0);
  return red;
}

TEST_F(OddReplies, TheFaultMaskCrossesOutChannelsOfOlderControllersOnly) {
  // Channel 1 of every controller reported at fault.
  RelayedServer relay(server.data_port(), [](clienttest::Bytes &reply) {
    if (reply.size() > kFaultMaskByte && reply[4] == (kControllerInfoNew | 0x80)) reply[kFaultMaskByte] = 0x02;
  });
  // The application's own link signed on again through the relay (the
  // data port the settings file names).
  Link().Disconnect();
  context.data_port = relay.port();
  ASSERT_EQ(Link().Login(viewtest::ServerStack::kAdmin, server.password, 1), 0);

  struct Case {
    int family;
    bool crossed;
  } cases[] = {{2, true}, {4, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE("family " + std::to_string(c.family));
    ASSERT_NE(Load(Of(c.family)), nullptr) << testing::PrintToString(BoxTexts());
    san::CCardView &view = *ControllerWindow()->cardView;
    EXPECT_EQ(description.ChannelFaultMask, 0x02);
    EXPECT_EQ(RedPixelsOfChannel(view, 0), 0);
    if (c.crossed) EXPECT_GT(RedPixelsOfChannel(view, 1), 100) << "a 4-pixel cross from corner to corner";
    else EXPECT_EQ(RedPixelsOfChannel(view, 1), 0) << "the new interface draws no cross";

    // A later load takes the mask again.
    description.ChannelFaultMask = 0;
    plat::PostWindowMessage(ControllerWindow(), san::WM_REFRESH_CONTROLLER);
    EXPECT_TRUE(Pump([&] { return description.ChannelFaultMask == 0x02; }));
  }
}

TEST_F(OddReplies, ARaidCodeAboveNineIsToldOncePerLoadAndShownUnknown) {
  ASSERT_NE(Load(Of(4)), nullptr) << testing::PrintToString(BoxTexts());
  san::CCardSplitter &window = *ControllerWindow();
  const san::CardModel &m = window.cardView->Model();
  ASSERT_GE(m.ldCount, 1);
  // The connection's copy of the configuration as a controller might send it.
  Link().m_LogicalDrives[m.ldItems[0].number].raid = 0x80 | 12;

  const std::string unexpected = "UnExpected data received from server";
  const auto told = [&] {
    const std::vector<std::string> texts = BoxTexts();
    return std::count(texts.begin(), texts.end(), unexpected);
  };
  for (int load = 1; load <= 2; ++load) {
    boxes.ExpectBox(unexpected, plat::IDOK);
    window.LoadLogicalDrives();
    EXPECT_EQ(told(), load) << "one box per load";
    // Painting tells nothing more.
    EXPECT_FALSE(window.lunsPane->Render().isNull());
    EXPECT_FALSE(window.lunsPane->Render().isNull());
    EXPECT_EQ(told(), load);
  }
  EXPECT_EQ(m.ldItems[0].raid, 12) << "the item keeps its code";
  EXPECT_EQ(m.ldItems[0].write_back, 0x80);
  EXPECT_EQ(san::RaidColumnText(m.ldItems[0].raid), "Unknown");
  EXPECT_EQ(san::RaidColumnText(5), "RAID 5");
}

} // namespace
} // namespace cardtest
