// The Error Table sheet over the real kivserv and kivdrvd: request-sense
// events raised on the simulated controller reach the daemon's ring and
// the sheet's rows, its files and listing; the pages a controller gets.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

#include "clients/host/files/error_records.h"
#include "clients/host/link/error_ring_reader.h"
#include "clients/host/admin/error_record_pages.h"
#include "clients/host/admin/error_table_sheet.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

using namespace host;

std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sheet as a user opens it in the frame main() builds, over pci0 of
// the simulated host.
class ErrorTableWindow : public ErrorTableFrame {
protected:
  void RaiseSense(uint8_t key, uint8_t asc, uint8_t ascq, int target = 1) {
    char hex[40];
    std::snprintf(hex, sizeof hex, "7000%02x000000000a00000000%02x%02x0000", key, asc, ascq);
    Raise(28, target, hex);
  }
  void AwaitRing(uint32_t n) {
    ErrorRingReader reader(false);
    ASSERT_TRUE(clienttest::WaitUntil([&] { return reader.Count(link) >= n; }, std::chrono::seconds(40)))
        << reader.Count(link);
  }
};

TEST_F(ErrorTableWindow, RequestSenseRecordsFromTheRingToRowsAndFiles) {
  RaiseSense(9, 0x04, 0x01);
  RaiseSense(3, 0xE7, 0x42);
  RaiseSense(3, 0x11, 0x00);
  AwaitRing(3);
  // Administration > Error Table, on its request-sense page.
  CErrorTableSheet *sheet = OpenErrorTable([](CErrorTableSheet &s) -> QWidget * { return s.SensePage(); });
  ASSERT_NE(sheet, nullptr);
  CRequestSenseDataPage &page = *sheet->SensePage();
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CRequestSenseDataPage"));
  ASSERT_EQ(page.RowCount(), 3);
  EXPECT_EQ(page.Row(0)[0], "2") << "newest first";
  EXPECT_EQ(page.Row(2)[2], "Vendor specific");
  EXPECT_EQ(page.Row(1)[2], "Unknown additional sense code");
  EXPECT_EQ(page.Row(1)[1], "ctl: 0 chn: 0 tgt: 1 lun: 0");
  EXPECT_EQ(page.Row(1)[3], "70 00 03 00 00 00 00 0A 00 00 00 00 E7 42 00 00 ");
  EXPECT_EQ(page.Row(1)[4].size(), 24u);
  EXPECT_FALSE(Button(page, 1864)->isEnabled()) << "Refresh is off until new entries come";

  // 297 more: the ring (256) wrapped; a refresh shows each entry once.
  for (int i = 0; i < 297; ++i) RaiseSense(3, 0x11, 0x00, i % 5);
  AwaitRing(300);
  page.OnNewEntries();
  EXPECT_TRUE(Button(page, 1864)->isEnabled()) << "0x413 enables Refresh";
  EXPECT_TRUE(clienttest::Press(*Button(page, 1864)));
  ASSERT_EQ(page.RowCount(), 3 + 256) << "rows 44-299 were added";
  EXPECT_EQ(page.Row(0)[0], "299");
  EXPECT_EQ(page.Row(255)[0], "44");
  page.OnNewEntries(); // a notice with nothing new behind it
  if (Button(page, 1864)->isEnabled()) {
    EXPECT_TRUE(clienttest::Press(*Button(page, 1864)));
  }
  EXPECT_EQ(page.RowCount(), 259) << "a second refresh adds nothing";
  EXPECT_EQ(page.NextIndex(), 300u);

  // Save File: the records fetched, each once, and the trailer; the listing
  // beside it.
  const std::string saved = ShellTest::dir.file("errs.rsd");
  boxes.ExpectFile(saved);
  EXPECT_TRUE(clienttest::Press(*Button(page, 1884)));
  const std::string body = FileBytes(saved);
  ASSERT_EQ(body.size(), 259u * 48 + 4);
  EXPECT_EQ(body.substr(body.size() - 4), std::string("\xEC\x67\xDE\x3A", 4));
  const std::string listing = FileBytes(ShellTest::dir.file("errs_txt.rsd"));
  EXPECT_EQ(listing.substr(0, 19), "Source: 127.0.0.1\n\n") << "the server as its group names it";
  EXPECT_NE(listing.find("\n299   ctl: 0 chn: 0 tgt: 1 lun: 0"), std::string::npos) << listing.substr(0, 400);

  // A save whose write fails keeps the old file.
  boxes.ExpectFile(saved);
  boxes.ExpectBox(kCouldNotWriteFile, plat::IDOK);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_TRUE(clienttest::Press(*Button(page, 1884)));
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(FileBytes(saved), body);

  // Read File: a file of the other kind is refused; the saved one is
  // listed and the next refresh asks from its count on.
  const std::string other = ShellTest::dir.file("other.bbd");
  std::ofstream(other, std::ios::binary) << ErrorFileBody(BadBlockKind(), {});
  boxes.ExpectFile(other);
  boxes.ExpectBox(kIncompatibleFile, plat::IDOK);
  EXPECT_TRUE(clienttest::Press(*Button(page, 1860)));
  EXPECT_EQ(page.RowCount(), 259) << "the list as it was";
  boxes.ExpectFile(saved);
  EXPECT_TRUE(clienttest::Press(*Button(page, 1860)));
  EXPECT_EQ(page.RowCount(), 259);
  EXPECT_EQ(page.NextIndex(), 259u);
  EXPECT_EQ(page.Row(0)[0], "299");
  EXPECT_TRUE(boxes.AllExpectedShown());

  // Close: the application's pointer cleared, the temporary file gone.
  EXPECT_TRUE(std::ifstream((data + "/" + kReqSenseTempName)).good());
  EXPECT_TRUE(clienttest::Press(*Button(page, 1862)));
  EXPECT_TRUE(PumpGone([&] { return !app->m_ErrorTableSheet; }));
  EXPECT_FALSE(std::ifstream((data + "/" + kReqSenseTempName)).good());
}

// An old-interface controller's sheet has the bad-block page beside the
// request-sense page (the link taken for one while the sheet opens:
// kivdrvd serves none).
TEST_F(ErrorTableWindow, AnOldInterfaceControllerGetsTheBadBlockPage) {
  link.m_NewInterface = 0;
  CErrorTableSheet *sheet = OpenErrorTable([](CErrorTableSheet &s) -> QWidget * { return s.BadBlockPage(); });
  link.m_NewInterface = 1;
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Tabs()->count(), 2);
  EXPECT_EQ(sheet->Tabs()->tabText(1), "Bad Block Table");
  CBadBlockDataPage &page = *sheet->BadBlockPage();
  EXPECT_EQ(page.RowCount(), 0) << "kivdrvd keeps no bad blocks";
  EXPECT_FALSE(clienttest::IsGrey(page, "Save File"));
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CBadBlockDataPage"));
  EXPECT_TRUE(clienttest::Press(*Button(page, 1856)));
  EXPECT_TRUE(PumpGone([&] { return !app->m_ErrorTableSheet; }));
}

// Where the temporary file cannot be made (a folder holds its name): the
// message, nothing to save.
TEST_F(ErrorTableWindow, AMissingTemporaryFileLeavesNothingToSave) {
  std::filesystem::create_directories(data + "/" + kReqSenseTempName + "/in-the-way");
  boxes.ExpectBox(kTempFileMissing, plat::IDOK);
  CErrorTableSheet *sheet = OpenErrorTable([](CErrorTableSheet &s) -> QWidget * { return s.SensePage(); });
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  EXPECT_TRUE(clienttest::IsGrey(*sheet->SensePage(), "Save File"));
  EXPECT_TRUE(clienttest::Press(*Button(*sheet->SensePage(), 1862)));
  EXPECT_TRUE(PumpGone([&] { return !app->m_ErrorTableSheet; }));
}

} // namespace
} // namespace hostmaintenance
