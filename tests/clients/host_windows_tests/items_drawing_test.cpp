// The item pictures as tables: which bitmap a drive's device picture and
// member bar take, the logical-drive icons, and what the drawing sets.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "clients/host/shell/bitmaps.h"
#include "clients/host/card/item_drawing.h"
#include "clients/host/engine/logical_drive_item.h"

namespace {

using namespace host;

// Builds a present drive of size 1000 on target 3. Fields not set here keep the defaults of
// CDiskItem, so a test sets the marks its rule reads after this call.
CDiskItem Drive(int channel, int state) {
  CDiskItem d;
  d.present = 1;
  d.channel = channel;
  d.target = 3;
  d.size = 1000;
  d.state = state;
  return d;
}

// Channel 0 in state 0 gives 247 with newer 0 and 760 with newer 1, while channel 4 stays on the
// default table even with newer 1. A set mark takes its own picture whatever the channel's table
// holds, and a dedicated spare in state 2 has one picture per table: 1832, 1831 or 1828.
TEST(ItemPictures, DevicePictureByTableAndState) {
  struct Case {
    const char *what;
    int channel, state, marked, dedicated, newer;
    int bitmap;
  } cases[] = {
      {"online, default table", 0, 0, 0, 0, 0, 247},
      {"failed, default table", 5, 3, 0, 0, 1, 585},
      {"channel 4 above 6.09 keeps the default table", 4, 1, 0, 0, 1, 249},
      {"channel 0 above 6.09", 0, 0, 0, 0, 1, 760},
      {"channel 2 hot spare above 6.09", 2, 2, 0, 0, 1, 778},
      {"channel 3 state 8 above 6.09", 3, 8, 0, 0, 1, 786},
      {"marked wins over the channel table", 1, 2, 1, 0, 1, 256},
      {"marked being added", 0, 4, 1, 0, 0, 656},
      {"dedicated spare, default", 0, 2, 0, 1, 0, 1832},
      {"dedicated spare, marked", 0, 2, 1, 1, 0, 1831},
      {"dedicated spare, channel 1", 1, 2, 0, 1, 1, 1828},
      {"state outside the table", 0, 12, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    CDiskItem d = Drive(c.channel, c.state);
    d.SetMarked(c.marked);
    d.dedicated = c.dedicated;
    EXPECT_EQ(DeviceBitmapId(d, c.newer), c.bitmap) << c.what;
    // Id 0 means no picture, the answer for state 12, so that row has no bitmap to look up.
    if (c.bitmap) {
      EXPECT_FALSE(HostBitmap(c.bitmap).isNull()) << c.what << ": the client has the picture";
    }
  }
}

// Every device picture a drive can take is a drive cell of 40 x 24, on
// every channel and in every state the tables hold.
TEST(ItemPictures, EveryDevicePictureIsADriveCell) {
  // 2 x 5 x 10 x 2 x 2 makes 400 combinations. Channel 4 is among them because it has to fall back
  // to the default table when newer is 1.
  for (int newer : {0, 1})
    for (int channel = 0; channel < 5; ++channel)
      for (int state = 0; state <= 9; ++state)
        for (int marked : {0, 1})
          for (int dedicated : {0, 1}) {
            CDiskItem d = Drive(channel, state);
            d.SetMarked(marked);
            d.dedicated = dedicated;
            const int id = DeviceBitmapId(d, newer);
            // A null image measures 0 x 0, so this also fails for an id without a bitmap.
            EXPECT_EQ(HostBitmap(id).size(), QSize(40, 24))
                << "bitmap " << id << ": channel " << channel << " state " << state << " marked " << marked
                << " dedicated " << dedicated << " newer " << newer;
          }
}

// The first rows each clear the flag that decided the row before and leave the lower ones set,
// which proves the order: present, status mark, mark, alert, dedicated, then state. With the
// status mark off and the next three on, the answer is 588. State 22 ends on 261, the same bar as
// an absent slot.
TEST(ItemPictures, MemberBarFirstRuleThatApplies) {
  struct Case {
    const char *what;
    int present, status_mark, marked, alert, dedicated, state;
    int bitmap;
  } cases[] = {
      {"not present", 0, 1, 1, 1, 1, 0, 261},
      {"status mark first", 1, 1, 1, 1, 1, 0, 652},
      {"marked", 1, 0, 1, 1, 1, 0, 588},
      {"alert mark", 1, 0, 0, 1, 1, 0, 268},
      {"dedicated spare", 1, 0, 0, 0, 1, 2, 788},
      {"online", 1, 0, 0, 0, 0, 0, 237},
      {"failed", 1, 0, 0, 0, 0, 3, 234},
      {"state 8", 1, 0, 0, 0, 0, 8, 1825},
      {"tape (12)", 1, 0, 0, 0, 0, 12, 270},
      {"state 19", 1, 0, 0, 0, 0, 19, 238},
      {"state 22 (none)", 1, 0, 0, 0, 0, 22, 261},
  };
  for (const Case &c : cases) {
    CDiskItem d = Drive(0, c.state);
    d.present = c.present;
    d.status_mark = c.status_mark;
    d.SetMarked(c.marked);
    d.alert_mark = uint8_t(c.alert);
    d.dedicated = c.dedicated;
    EXPECT_EQ(MemberBitmapId(d), c.bitmap) << c.what;
    EXPECT_FALSE(HostBitmap(c.bitmap).isNull()) << c.what << ": the client has the picture";
  }
}

// State 5 shares the icon of state 3, 230 unselected and 307 selected; a selected row in state 9
// takes 307 as well.
TEST(ItemPictures, LogicalDriveIconsIncludingStateFive) {
  struct Case {
    int selected, state, bitmap;
  } cases[] = {{0, 0, 229}, {0, 1, 235}, {0, 2, 232}, {0, 3, 230}, {0, 4, 233}, {0, 5, 230},
               {1, 0, 257}, {1, 1, 308}, {1, 2, 309}, {1, 3, 307}, {1, 4, 310}, {1, 5, 307}, {1, 9, 307}};
  for (const Case &c : cases) {
    CLogDrvItem row;
    row.selected = c.selected;
    row.state = c.state;
    EXPECT_EQ(row.GetStateBitmap(), c.bitmap) << "selected " << c.selected << " state " << c.state;
    EXPECT_FALSE(HostBitmap(c.bitmap).isNull());
  }
}

// A drawn device sets its hit rectangle; an absent one draws nothing and
// keeps it; a member bar of an absent slot is the empty bar.
TEST(ItemPictures, DrawingSetsTheHitRectangleOfPresentDevicesOnly) {
  QImage image(120, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  CDiskItem d = Drive(0, 0);
  DrawDevice(d, p, 10, 20, 0);
  // Left, top, right, bottom: the 40 x 24 cell at (10, 20) ends at 10 + 40 = 50 and 20 + 24 = 44.
  EXPECT_EQ(d.hit, (std::array<int32_t, 4>{10, 20, 50, 44}));
  CDiskItem absent;
  absent.hit = {1, 2, 3, 4};
  DrawDevice(absent, p, 60, 0, 0);
  EXPECT_EQ(absent.hit, (std::array<int32_t, 4>{1, 2, 3, 4}));
  const ItemFonts fonts = MakeItemFonts(11);
  EXPECT_TRUE(fonts.highlight.italic());
  DrawMember(absent, p, 60, 30, fonts);
  p.end();
  // Offset (20, 8) in the bar drawn at (60, 30) is image pixel (80, 38). Neither device cell above
  // reaches it, so no device picture can supply the colour.
  EXPECT_EQ(image.pixel(60 + 20, 30 + 8), HostBitmap(kMemberNotPresent).pixel(20, 8));
}

} // namespace
