// The owner-drawn items: state boxes, controller plates in the controller
// box, the Enclosure button and the Global Status view's summary item.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>

#include "clients/common/shell/state_box.h"
#include "clients/host/shell/bitmaps.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/card/enclosure_button.h"
#include "clients/host/shell/summary_item.h"
#include "tests/clients/support/client_test_support.h"

namespace {

using namespace host;

const QColor kGreen(0, 255, 0), kYellow(255, 255, 0), kRed(255, 0, 0), kGrey(192, 192, 192);

// Magenta is not among the colours the tests expect from the drawing, so a pixel that is still
// magenta was not painted.
QImage Blank(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  return image;
}

TEST(HostItems, StateBoxesByState) {
  struct Case {
    int state;
    QColor centre;
  };
  // States 2 and 3 share red, so the colour alone does not tell them apart.
  for (const Case &c : {Case{0, kGreen}, Case{1, kYellow}, Case{2, kRed}, Case{3, kRed}, Case{4, kGrey}}) {
    SCOPED_TRACE(c.state);
    QImage image = Blank(20, 20);
    QPainter p(&image);
    // The side comes from the height 13, not the width 99: 13 + 1 gives 14, so the box covers x 2
    // to 15 and the pixel at x 17 stays blank although it lies inside the rectangle passed in.
    const QRect drawn = common::DrawStateBox(p, QRect(2, 2, 99, 13), c.state);
    p.end();
    EXPECT_EQ(drawn, QRect(2, 2, 14, 14)); // square from the height, the frame one wider and higher
    EXPECT_EQ(image.pixelColor(8, 8), c.centre);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(128, 128, 128)); // the frame's dark top-left
    EXPECT_EQ(image.pixelColor(17, 8), QColor(Qt::magenta));   // nothing right of the box
  }
}

TEST(HostItems, AStateBoxIsSquareOnADeviceWithOblongPixels) {
  QImage image = Blank(40, 20);
  // The side of 10 is doubled across and gains the frame's pixel: 2 x 10 + 1 = 21 wide, 10 + 1 =
  // 11 high. The pixel at x 15 is therefore green although the rectangle passed in is only 10
  // wide.
  image.setDotsPerMeterX(2 * image.dotsPerMeterY()); // twice as many pixels across
  QPainter p(&image);
  const QRect drawn = common::DrawStateBox(p, QRect(0, 0, 10, 10), 0);
  p.end();
  EXPECT_EQ(drawn.width(), 21);
  EXPECT_EQ(drawn.height(), 11);
  EXPECT_EQ(image.pixelColor(15, 5), kGreen);
}

TEST(HostItems, ControllerPlatesByPartnerFlags) {
  CControllerComboBox combo;
  // An empty box draws nothing for its items.
  QImage empty = Blank(200, 16);
  QPainter ep(&empty);
  combo.DrawItem(ep, QRect(0, 0, 200, 16), 0, true, true);
  ep.end();
  EXPECT_EQ(empty.pixelColor(100, 8), QColor(Qt::magenta));

  std::vector<ControllerListEntry> entries(4);
  const uint8_t flags[] = {0x00, 0x80, 0xC0, 0x40};
  // Bit 0x80 gives 721 with or without 0x40; 0x40 alone gives 720, and no flag 603.
  const int pictures[] = {603, 721, 721, 720};
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].controller = uint8_t(i);
    entries[i].partner_flags = flags[i];
    // Kinds run 0, 1, 2, 0: entries 0 and 3 share a kind but expect different pictures, so the
    // flags must decide.
    entries[i].kind = uint32_t(i % 3);
    const std::string model = "KIV " + std::to_string(i + 1) + "000 PCI";
    // Copying at most size - 1 characters leaves the last element as the vector initialised it.
    std::copy_n(model.begin(), std::min(model.size(), entries[i].model.size() - 1), entries[i].model.begin());
  }
  combo.SetEntries(entries);
  EXPECT_EQ(combo.count(), 4);
  // The item carries no text, only its entry's index as data; the drawing has to look the entry
  // up.
  EXPECT_TRUE(combo.itemText(0).isEmpty());
  EXPECT_EQ(combo.itemData(3).toInt(), 3);
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    QImage image = Blank(200, 16);
    QPainter p(&image);
    combo.DrawItem(p, QRect(0, 0, 200, 16), int(i), false, false);
    p.end();
    // The picture starts one pixel in from the item's left edge, so x 48 shows its column 47.
    EXPECT_EQ(image.pixelColor(48, 14), HostBitmap(pictures[i]).pixelColor(47, 14));
    EXPECT_EQ(image.pixelColor(199, 8), QColor(Qt::white)); // unmarked frame
  }
}

TEST(HostItems, TheEnclosureButtonShowsItsStatus) {
  CEnclosureButton button;
  EXPECT_EQ(button.objectName().toStdString(), "idc12289");
  button.resize(120, 24);
  for (const auto &[state, colour] : {std::pair{0, kGreen}, std::pair{1, kYellow}, std::pair{2, kRed}}) {
    SCOPED_TRACE(state);
    button.SetState(state);
    // Grabbing renders the button without showing it. At height 24 the box spans 4 to 20, which
    // puts its centre at (12, 12).
    QImage image = button.grab().toImage();
    // The box from (4, 4) to the bottom less 4, as wide as high.
    EXPECT_EQ(image.pixelColor(12, 12), colour);
  }
}

TEST(HostItems, ServerSummaryItem) {
  QImage image = Blank(140, 30);
  QPainter p(&image);
  DrawServerSummaryItem({0, 2, 1}, p, 0, 0);
  p.end();
  // Yellow is the state box colour for 1, the third value passed.
  EXPECT_EQ(image.pixelColor(21, 12), kYellow); // the box at (15, 6)
  EXPECT_EQ(image.pixelColor(2, 2), HostBitmap(275).pixelColor(2, 2));
}

} // namespace
