// The shared utilities of kiv2cl's windows: texts, numbers and bits, check
// boxes, drawing, display kinds and the controller view's queries.
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include "clients/host/shell/bitmaps.h"
#include "clients/host/card/card_view_queries.h"
#include "clients/host/card/device_display_kind.h"
#include "clients/host/shell/ui_bits.h"
#include "clients/host/shell/ui_text.h"
#include "tests/clients/support/client_test_support.h"

using namespace host;

// Checks the client's shared window helpers against fixed inputs and literal results. The text and
// bit cases compare returned values, the check box case finds its control by object name inside a
// dialog, and the drawing cases paint into in-memory images and read pixels back. The last case
// builds one view record and changes it step by step, so its later expectations rest on the
// assignments made before them.
TEST(HostUiText, Formatters) {
  EXPECT_EQ(FormatKilobytes(64), "64 KB");
  EXPECT_EQ(FormatMegabytes(4294967295u), "4294967295 MB");
  EXPECT_EQ(FormatBytes(0), "0 Bytes");
  EXPECT_EQ(FormatPercent(75), "75%");
  EXPECT_STREQ(YesNoText(2), "Yes");
  EXPECT_STREQ(YesNoText(0), "No");
  // Levels 6 and 7 have names of their own, 9 falls back to the plain number, and 10 and -1 give
  // an empty text. That text must not be null, because EXPECT_STREQ holds null and "" to be
  // different.
  struct {
    int level;
    const char *name;
  } levels[] = {{0, "RAID 0"}, {5, "RAID 5"}, {6, "RAID 0+1"}, {7, "JBOD"}, {9, "RAID 9"}, {10, ""}, {-1, ""}};
  for (const auto &l : levels) EXPECT_STREQ(RaidLevelName(l.level), l.name) << l.level;
  EXPECT_EQ(AppendProceedQuestion("Delete it."), "Delete it.\n\nDo you want to proceed?");
  EXPECT_EQ(LoadProceedQuestion(3039), "Rebuild has completed on\n\nDo you want to proceed?");
  // An id that yields no text still gives the blank line and the question, so the box never comes
  // up without its question.
  EXPECT_EQ(LoadProceedQuestion(1), "\n\nDo you want to proceed?");
}

TEST(HostUiText, FixedFields) {
  // Eight characters fill the field with no terminating zero, so the conversion has to stop at the
  // given length.
  const uint8_t model[8] = {'Q', 'R', 'C', '9', '0', '0', 'S', 'S'};
  uint8_t wide[300];
  std::fill(std::begin(wide), std::end(wide), uint8_t('w'));
  const uint8_t short_text[8] = {'a', 'b', 0, 'c', 'd', 'e', 'f', 'g'};
  EXPECT_EQ(FixedFieldToString(model, 8), "QRC900SS");
  EXPECT_EQ(FixedFieldToString(model, 3), "QRC");
  // A zero inside the field ends the text: the characters from 'c' on are left over bytes and must
  // not appear.
  EXPECT_EQ(FixedFieldToString(short_text, 8), "ab");
  // A text is cut at 255 characters, however long the field is.
  EXPECT_EQ(FixedFieldToString(wide, 300), std::string(255, 'w'));
}

TEST(HostUiBits, BcdAndFlags) {
  // The static_assert also requires the packing to work at compile time.
  static_assert(PackBcdVersion(6, 0, 0, 7) == 0x06000007);
  EXPECT_EQ(ToBcdByte(99), 0x99);
  // Each part becomes two decimal digits in its own byte: 5, 12, 34 and 99 give 05, 12, 34 and 99.
  EXPECT_EQ(PackBcdVersion(5, 12, 34, 99), 0x05123499u);
  uint8_t b = 0x0f;
  SetFlagBits(1, b, uint8_t(0xf0));
  EXPECT_EQ(b, 0xff);
  // Clearing keeps the bits outside the mask: 0xff without 0x11 is 0xee.
  SetFlagBits(0, b, uint8_t(0x11));
  EXPECT_EQ(b, 0xee);
  uint16_t w = 0;
  // A nonzero first argument sets the bits, not just 1.
  SetFlagBits(7, w, uint16_t(0x8001));
  EXPECT_EQ(w, 0x8001);
  uint32_t d = 0xffffffff;
  SetFlagBits(0, d, 0x80000000u);
  EXPECT_EQ(d, 0x7fffffffu);
}

TEST(HostUiBits, CheckBoxesByControlId) {
  QWidget dialog;
  auto *box = new QCheckBox(&dialog);
  box->setObjectName("idc607");
  EXPECT_EQ(GetCheckBox(&dialog, 607), 0);
  SetCheckBox(&dialog, 607, 1);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(GetCheckBox(&dialog, 607), 1);
  // The value 2 must come back as 2 and not as 1, so a box's third state survives being written
  // and read.
  SetCheckBox(&dialog, 607, 2);
  EXPECT_EQ(GetCheckBox(&dialog, 607), 2);
  SetCheckBox(&dialog, 608, 1); // no such control: nothing happens
  EXPECT_EQ(GetCheckBox(&dialog, 608), 0);
}

TEST(HostDrawing, BitmapsAndNumbersIntoAnOffscreenImage) {
  const QImage bitmap = HostBitmap(659);
  ASSERT_EQ(bitmap.size(), QSize(56, 24));
  EXPECT_TRUE(HostBitmap(99999).isNull());

  QImage canvas(200, 100, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    EXPECT_EQ(DrawBitmapResource(p, 659, 10, 20, 30, 10), 1);
    EXPECT_EQ(DrawBitmapResource(p, 99999, 100, 20, 30, 10), 0);
  }
  // The bitmap is 56 by 24 but only 30 by 10 is asked for, so canvas pixel (15, 25) is the
  // bitmap's (5, 5), while (45, 25) stays white.
  EXPECT_EQ(canvas.pixel(10 + 5, 20 + 5), bitmap.pixel(5, 5)); // copied
  EXPECT_EQ(canvas.pixel(10 + 35, 20 + 5), qRgb(255, 255, 255)); // beyond the 30 pixels asked
  EXPECT_EQ(canvas.pixel(105, 25), qRgb(255, 255, 255)); // the unknown bitmap drew nothing

  QImage dib(100, 100, QImage::Format_RGB32);
  dib.fill(Qt::white);
  {
    QPainter p(&dib);
    // The result is 0 although the bitmap is drawn, unlike DrawBitmapResource above, where 0 goes
    // with nothing drawn.
    EXPECT_EQ(DrawDibWithPalette(p, 659), 0);
  }
  EXPECT_EQ(dib.pixel(55, 23), bitmap.pixel(55, 23));
  EXPECT_EQ(dib.pixel(56, 24), qRgb(255, 255, 255)); // drawn in its own size only

  QImage number(80, 40, QImage::Format_RGB32);
  number.fill(Qt::white);
  {
    QPainter p(&number);
    p.setPen(Qt::black);
    DrawNumber(p, 40, 10, 4096);
  }
  // The limits leave two pixels of slack to the left of x 40 and above y 10, so the smoothed edge
  // of a glyph does not count as misplaced text.
  bool ink_left = false, ink_right = false, ink_above = false;
  for (int y = 0; y < number.height(); ++y)
    for (int x = 0; x < number.width(); ++x)
      if (number.pixel(x, y) != qRgb(255, 255, 255)) {
        if (x < 38) ink_left = true;
        if (x > 40) ink_right = true;
        if (y < 8) ink_above = true;
      }
  EXPECT_TRUE(ink_right);
  EXPECT_FALSE(ink_left);  // the text starts at x ...
  EXPECT_FALSE(ink_above); // ... and its top at y, not its baseline
}

TEST(HostDisplayKind, NewAndOldInterface) {
  // The same state can mean different things on the two interfaces: 3 is rebuilding on the new one
  // and online on the old, and 0 is unconfigured on the new one and offline on the old.
  struct {
    uint8_t state;
    bool new_interface;
    int kind;
  } cases[] = {
      {1, true, kDisplayOnline},       {5, true, kDisplayOnline},        {33, true, kDisplayHotSpare},
      {37, true, kDisplayHotSpare},    {97, true, kDisplayHotSpare},     {9, true, kDisplayCritical},
      {13, true, kDisplayCritical},    {8, true, kDisplayOffline},       {12, true, kDisplayRebuildFailed},
      {3, true, kDisplayRebuilding},   {24, true, kDisplayOffline},      {28, true, kDisplayOffline},
      {0, true, kDisplayUnconfigured}, {0, false, kDisplayOffline},      {2, false, kDisplayRebuilding},
      {3, false, kDisplayOnline},      {16, false, kDisplayHotSpare},    {130, false, kDisplayUnavailable},
      {4, false, kDisplayUnconfigured}, {1, false, kDisplayUnconfigured},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GetDeviceDisplayKind(c.state, c.new_interface), c.kind) << int(c.state) << " new " << c.new_interface;
}

TEST(HostCardViewQueries, OverAViewRecord) {
  EXPECT_EQ(FirmwareNewerThan609(6, 9), 0);
  EXPECT_EQ(FirmwareNewerThan609(6, 10), 1);
  EXPECT_EQ(FirmwareNewerThan609(7, 0), 1);
  // The major number decides first: 5.99 is older than 6.09 in spite of its larger minor number.
  EXPECT_EQ(FirmwareNewerThan609(5, 99), 0);

  std::vector<ControllerListEntry> list(2);
  list[0].SetFirmwareMajor(6);
  list[0].SetFirmwareMinor(9);
  list[1].SetFirmwareMajor(7);
  list[1].SetFirmwareMinor(1);
  CardViewData view;
  view.controllers = &list;
  view.controller_index = 1;
  EXPECT_EQ(IsFirmwareNewerThan609(view), 0); // the single-array flag is clear
  view.single_array_topology = 1;
  EXPECT_EQ(IsFirmwareNewerThan609(view), 1);
  view.controller_index = 0;
  EXPECT_EQ(IsFirmwareNewerThan609(view), 0);
  // The list has two entries, so index 5 must give 0 instead of reading past its end.
  view.controller_index = 5;
  EXPECT_EQ(IsFirmwareNewerThan609(view), 0);
  EXPECT_EQ(GetControllerFirmwareMajor(view, 1), 7u);
  EXPECT_EQ(GetControllerFirmwareMajor(view, 2), 0u);

  view.channel_flag_bytes[2] = 0x02;
  // 0xfd has every bit but bit 1 set, which shows that the other bits do not leak into the answer.
  view.channel_flag_bytes[3] = 0xfd;
  EXPECT_EQ(TestChannelBit1(view, 2), 1);
  EXPECT_EQ(TestChannelBit1(view, 3), 0);
  EXPECT_EQ(TestChannelBit1(view, 8), 0);
  view.channels[1].targets = 15;
  EXPECT_EQ(GetChannelTargetCount(view, 1), 15);
  EXPECT_EQ(GetChannelTargetCount(view, 6), 0);
  view.drive_number_by_row[0] = 4;
  EXPECT_EQ(GetLogicalDriveNumber(view, 0), 4);
  EXPECT_EQ(GetLogicalDriveNumber(view, 31), -1);
  EXPECT_EQ(GetLogicalDriveNumber(view, 32), -1);

  QObject first, second, other;
  view.enclosure_buttons = {&first, &second};
  EXPECT_EQ(FindEnclosureButtonIndex(view, &second), 1);
  EXPECT_EQ(FindEnclosureButtonIndex(view, &other), -1);

  // Topology 1 holds physical device 0xC005 and logical drive 2.
  view.topology_count = 3;
  std::vector<std::string> asked;
  TopologyFinders finders{
      [&](size_t t, unsigned id) { asked.push_back("p" + std::to_string(t)); return t == 1 && id == 0xC005; },
      [&](size_t t, unsigned id) { asked.push_back("l" + std::to_string(t)); return t == 1 && id == 2; }};
  // The log shows the search going up from record 0 and stopping at the first match: record 2 is
  // not asked, nor is the logical finder for this id.
  EXPECT_EQ(FindTopologyRecord(view, 0xC005, finders), 1);
  EXPECT_EQ(asked, (std::vector<std::string>{"p0", "p1"}));
  EXPECT_EQ(FindTopologyRecord(view, 2, finders), 1);
  EXPECT_EQ(FindTopologyRecord(view, 0xC006, finders), -1);

  clienttest::ScriptedBoxes ui;
  std::vector<int> depth_at_step;
  RescanDevicesAfterChange(
      ui, [&] { depth_at_step.push_back(ui.WaitCursorDepth()); }, [&] { depth_at_step.push_back(ui.WaitCursorDepth() + 10); });
  // The second step adds 10 to its depth, so {1, 11} proves both the order of the steps and that
  // one wait cursor covers them both.
  EXPECT_EQ(depth_at_step, (std::vector<int>{1, 11}));
  EXPECT_EQ(ui.WaitCursorDepth(), 0);
}
