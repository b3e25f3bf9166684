// Firmware image files and the Flash Utility: header checks over a table
// of files, the version rule, and the Flash Utility opened from the
// Administration menu of the frame main() builds, flashing the simulated
// pci0 through the real kivserv, read back byte for byte; the image
// store's pieces and refusals on the link.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <fstream>

#include "clients/host/files/firmware_image.h"
#include "clients/host/files/image_flash.h"
#include "clients/host/link/flash_descriptor.h"
#include "clients/host/admin/image_flash_dlg.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/host_maintenance_tests/maintenance_fixture.h"
#include "tests/clients/support/chosen_fifo.h"
#include "tests/clients/support/user_path.h"
#include "tests/support/temp_dir.h"

namespace hostmaintenance {
namespace {

std::vector<uint8_t> Header(uint8_t type, uint32_t length, uint16_t type_code = 48) {
  std::vector<uint8_t> h(kImageHeaderSize, 0);
  std::memcpy(h.data(), "VIMGVEXL", 8);
  proto::put_u32le(&h[8], length);
  h[12] = 2;
  h[13] = type;
  h[14] = 'V';
  h[16] = 7;
  h[17] = 1;
  h[18] = 3;
  h[19] = 9;
  h[20] = 15;
  h[21] = 5; // June
  proto::put_u16le(&h[22], 2026);
  std::memcpy(&h[24], "test image", 10);
  proto::put_u16le(&h[88], type_code);
  return h;
}

std::string WriteImage(kivtest::TempDir &dir, const std::string &name, const std::vector<uint8_t> &bytes) {
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

std::vector<uint8_t> WithData(std::vector<uint8_t> header, size_t data) {
  for (size_t i = 0; i < data; ++i) header.push_back(uint8_t(i * 7 + i / 251));
  return header;
}

TEST(FirmwareImageHeaders, AcceptedOnlyWhenWholeAndForThisController) {
  kivtest::TempDir dir{"image-headers-"};
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    int controller;
    int64_t result;
  } cases[] = {
      {"a firmware image for this controller", WithData(Header(2, 1024), 512), 48, 1024},
      {"type code 49 reads as 48", WithData(Header(2, 1024, 49), 512), 48, 1024},
      {"another controller's image", WithData(Header(2, 1024, 80), 512), 48, 0},
      {"a BCU image for any controller", WithData(Header(4, 1024, 80), 512), 48, 1024},
      {"an old-interface controller takes any", WithData(Header(2, 1024, 80), 512), 16, 1024},
      {"type 0", WithData(Header(0, 1024), 512), 48, 0},
      {"type 16", WithData(Header(16, 1024), 512), 48, 0},
      {"type 15", WithData(Header(15, 1024), 512), 48, 1024},
      {"wrong magic", [] { auto h = WithData(Header(2, 1024), 512); h[4] = 'X'; return h; }(), 48, 0},
      {"length 0", WithData(Header(2, 0), 512), 48, 0},
      {"length 511", WithData(Header(2, 511), 512), 48, 0},
      {"a length past the file", WithData(Header(2, 2048), 512), 48, 0},
      {"a header without data", Header(2, 512), 48, 0},
      {"one byte of data", WithData(Header(2, 513), 1), 48, 513},
      {"a Bios+Fw image below 0x8200", WithData(Header(6, 0x81FF), 0x81FF - 512), 48, 0},
      {"a Bios+Fw image of 0x8200: no firmware part", WithData(Header(6, 0x8200), 0x8200 - 512), 48, 0},
      {"a Bios+Fw image of 0x8201", WithData(Header(6, 0x8201), 0x8201 - 512), 48, 0x8201},
  };
  for (const Case &c : cases) {
    ImgFirmwareHeader h;
    EXPECT_EQ(ReadImageHeader(c.file, 0, h, c.controller), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(h.Type(), kInvalidImageType) << c.what;
    }
  }
  const std::string path = WriteImage(dir, "b.img", WithData(Header(2, 1024), 512));
  std::vector<uint8_t> file;
  ASSERT_EQ(LoadImageFile(path, file), 0);
  ImgFirmwareHeader h;
  EXPECT_EQ(ReadImageHeader(file, 1024, h, 48), -2) << "at the end";
  EXPECT_NE(LoadImageFile(dir.file("none.img"), file), 0);
  ASSERT_EQ(ReadImageHeader(file, 0, h, 48), 1024);
  EXPECT_EQ(DescribeImageHeader(h), "VendorId = V, ImageType = Firmware   \nFile Info = test image, EncodingFormat = "
                                    "Unzipped\nMajorVersion = 7, MinorVersion = 1, TurnNumber = 3, BuildNumber = 9\n");
  EXPECT_EQ(ImagePackedVersion(h), 0x07010903u);
}

// Mutated headers (seeded, so a failure repeats): every read ends with a
// result the caller can act on, and an accepted header lies in the file.
TEST(FirmwareImageHeaders, MutatedHeadersNeverPassOutsideTheFile) {
  kivtest::TempDir dir{"image-mutations-"};
  uint32_t seed = 61;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  const std::vector<uint8_t> good = WithData(Header(6, 0x8200 + 1024, 48), 0x8000 + 1024);
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> file = good;
    for (int flips = 1 + int(next() % 6); flips > 0; --flips) file[next() % 96] = uint8_t(next());
    if (next() % 4 == 0) file.resize(next() % file.size());
    int64_t offset = 0;
    for (int hops = 0; hops < 64; ++hops) {
      ImgFirmwareHeader h;
      const int64_t r = ReadImageHeader(file, offset, h, 48);
      if (r <= 0) break;
      ASSERT_GE(r, offset + 512) << round;
      ASSERT_LE(uint64_t(r), file.size()) << round;
      offset = r;
    }
  }
}

TEST(FirmwareImageHeaders, VersionRule) {
  EXPECT_FALSE(IsFirmwareVersionAllowed(0x06000007, 0x06000007));
  EXPECT_FALSE(IsFirmwareVersionAllowed(0x06000007, 0x07000000));
  EXPECT_TRUE(IsFirmwareVersionAllowed(0x06000007, 0x05000000));
  EXPECT_FALSE(IsFirmwareVersionAllowed(0x06900000, 0x05000000));
  EXPECT_FALSE(IsFirmwareVersionAllowed(0x06000006, 0x05000000));
  EXPECT_FALSE(IsFirmwareVersionAllowed(0x06000006, 0x07000000));
  EXPECT_TRUE(IsFirmwareVersionAllowed(0x07010000, 0x06500000));
}

// The firmware image with version major.minor, made for any controller
// type (the simulated controllers' type code is 0), with data bytes from seed.
std::vector<uint8_t> FirmwareImage(uint8_t major, uint32_t data, uint8_t seed) {
  std::vector<uint8_t> file = Header(2, uint32_t(512 + data), 0);
  file[16] = major;
  for (uint32_t i = 0; i < data; ++i) file.push_back(uint8_t(i * 13 + seed));
  return file;
}

// pci0 in the frame: the Flash Utility as the user opens it from the
// Administration menu, with the image files in a folder of the test's.
class FlashFromTheFrame : public SimFrame {
protected:
  void SetUp() override {
    SimFrame::SetUp();
    if (HasFatalFailure()) return;
    app->m_Clock = &clock;
  }
  void TearDown() override {
    app->m_Clock = nullptr;
    SimFrame::TearDown();
  }
  // Administration > Flash Utility...: steps run while the dialog is open,
  // then the user presses Close when they left it open.
  void WithFlashUtility(const std::function<void(CImageFlashDlg &)> &steps) {
    boxes.ExpectDialog("CImageFlashDlg", [&steps](QDialog &d) {
      steps(dynamic_cast<CImageFlashDlg &>(d));
      if (d.isVisible()) {
        EXPECT_TRUE(clienttest::Press(d, "Close"));
      }
      return d.result();
    });
    ASSERT_TRUE(Pick("&Administration", host::cmd::kFlashUtility));
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  }
  // Browse... with the file the user picks.
  void Browse(CImageFlashDlg &d, const std::string &path) {
    boxes.ExpectFile(path);
    EXPECT_TRUE(clienttest::Press(d, "Browse..."));
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto &b : boxes.Boxes()) out.push_back(b.text);
    return out;
  }
  // Record r's stored bytes, read back in 4 KB pieces.
  std::vector<uint8_t> Stored(uint8_t record, size_t size) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at < size; at += 4096) {
      std::vector<uint8_t> piece(std::min<size_t>(4096, size - at));
      const std::array<uint8_t, 10> parameters{record};
      const uint32_t kb = uint32_t(at / 1024);
      EXPECT_EQ(link.SendQrcCmdChecked(0x20, 16, uint32_t(piece.size()), uint8_t(kb), uint8_t(kb >> 8), 0, 0, 45,
                                       parameters, piece),
                0);
      out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
  }

  kivtest::TempDir files{"flash-frame-"};
  plat::FakeClock clock{1781000000}; // 2026-06-09 UTC
};

TEST_F(FlashFromTheFrame, ABiosAndFirmwareImageReadsBackEqual) {
  setenv("TZ", "UTC", 1);
  tzset();
  const uint32_t firmware = 3 * 4096 + 100;
  const std::vector<uint8_t> file = WithData(Header(6, 0x8200 + firmware, 0), 0x8000 + firmware);
  const std::string path = WriteImage(files, "fw.img", file);
  FlashDescriptor before;
  ASSERT_EQ(ReadFlashDescriptor(link, before), 0);
  const size_t mark = JournalMark();
  WithFlashUtility([&](CImageFlashDlg &dialog) {
    EXPECT_TRUE(clienttest::SaveOpened(dialog, "host", "CImageFlashDlg"));
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 5);
    EXPECT_EQ(dialog.List()->topLevelItem(1)->text(0), "Firmware");
    EXPECT_TRUE(clienttest::IsGrey(dialog, "Start Flash..."));
    Browse(dialog, path);
    ASSERT_FALSE(clienttest::IsGrey(dialog, "Start Flash..."));
    EXPECT_TRUE(dialog.Description()->text().startsWith("ImageType = Bios+Fw"));
    clienttest::ExpectWhole(dialog, "the image described");

    boxes.ExpectBox(kFlashQuestion, plat::IDYES);
    ExpectWarning("YES");
    boxes.ExpectBox(kFlashDoneQuestion, plat::IDYES);
    EXPECT_TRUE(clienttest::Press(dialog, "Start Flash..."));
    EXPECT_TRUE(boxes.AllExpectedShown());
    ASSERT_EQ(dialog.LastResult(), 0);
    EXPECT_EQ(dialog.List()->topLevelItem(1)->text(4), "06-09-2026") << "the list was reloaded";
  });
  EXPECT_EQ(CountSince(mark, 46), 1u) << "one commit";
  EXPECT_EQ(Stored(3, 0x8000), std::vector<uint8_t>(file.begin() + 512, file.begin() + 0x8200));
  EXPECT_EQ(Stored(2, firmware), std::vector<uint8_t>(file.begin() + 0x8200, file.end()));
  FlashDescriptor after;
  ASSERT_EQ(ReadFlashDescriptor(link, after), 0);
  EXPECT_EQ(after.FlashCount(), before.FlashCount() + 2) << "one per region stored";
  const FlashDescriptorEntry fw = after.Entry(size_t(after.FindRecordType(2)));
  EXPECT_EQ(fw.size, firmware);
  EXPECT_EQ(fw.major, 7);
  EXPECT_EQ(fw.build_month, 5);
  EXPECT_EQ(fw.build_year, 2026);
  EXPECT_EQ(fw.flash_year, 2026) << "the fake clock's date";
  EXPECT_EQ(fw.flash_month, 5);
  EXPECT_EQ(fw.flash_day, 9);
}

// What Browse read and checked is what Start Flash sends: a file swapped on
// disk afterwards (here for a refused 5.00 image) changes nothing (No to
// the closing question ends the dialog), and a key typed into the path box
// takes Start Flash away.
TEST_F(FlashFromTheFrame, TheCheckedImageIsTheOneFlashed) {
  const std::vector<uint8_t> checked = FirmwareImage(7, 2 * 4096 + 300, 1);
  const std::string path = WriteImage(files, "fw.img", checked);
  WithFlashUtility([&](CImageFlashDlg &dialog) {
    Browse(dialog, path);
    ASSERT_FALSE(clienttest::IsGrey(dialog, "Start Flash..."));
    WriteImage(files, "fw.img", FirmwareImage(5, 3 * 4096, 2)); // swapped after the check
    boxes.ExpectBox(kFlashQuestion, plat::IDYES);
    ExpectWarning("YES");
    boxes.ExpectBox(kFlashDoneQuestion, plat::IDNO);
    EXPECT_TRUE(clienttest::Press(dialog, "Start Flash..."));
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
    ASSERT_EQ(dialog.LastResult(), 0);
    EXPECT_EQ(Stored(2, checked.size() - 512), std::vector<uint8_t>(checked.begin() + 512, checked.end()));
    FlashDescriptor d;
    ASSERT_EQ(ReadFlashDescriptor(link, d), 0);
    EXPECT_EQ(d.Entry(size_t(d.FindRecordType(2))).major, 7);
    EXPECT_FALSE(dialog.isVisible()) << "No ends the dialog";
  });

  // Browse again, then a key typed into the path box: Start Flash goes grey.
  WithFlashUtility([&](CImageFlashDlg &dialog) {
    Browse(dialog, WriteImage(files, "good.img", checked));
    ASSERT_FALSE(clienttest::IsGrey(dialog, "Start Flash..."));
    auto *edit = dialog.findChild<QLineEdit *>("idc589");
    clienttest::Click(*edit, QPoint(edit->width() - 4, edit->height() / 2));
    clienttest::PressKey(*edit, Qt::Key_End);
    clienttest::PressKey(*edit, Qt::Key_X);
    EXPECT_TRUE(edit->text().endsWith("x")) << edit->text().toStdString();
    EXPECT_TRUE(clienttest::IsGrey(dialog, "Start Flash..."));
  });
}

// Files Browse cannot take: a file it cannot read says why (a FIFO is
// not waited on), one it reads "Unknown file format."; Start Flash stays
// grey, and nothing is sent.
TEST_F(FlashFromTheFrame, BrowseRefusesFilesItCannotCheck) {
  std::vector<uint8_t> huge = FirmwareImage(7, 4096, 8);
  huge.resize(kMaxImageFileBytes + 1);
  clienttest::ChosenFifo fifo(files.file("pipe.img"));
  ASSERT_TRUE(fifo.made());
  const struct {
    const char *what;
    std::string path, box;
  } refused[] = {
      {"a missing file", files.file("missing.img"), "Cannot open file.\nNo such file or directory."},
      {"a FIFO", fifo.path(), "Cannot open file.\nIt is a FIFO, not a regular file."},
      {"a file over 4 MB", WriteImage(files, "huge.img", huge), "Cannot open file.\nFile too large."},
      {"no image header", WriteImage(files, "text.img", std::vector<uint8_t>(2048, 'x')), kUnknownFileFormat},
      {"another controller's image", WriteImage(files, "other.img", WithData(Header(2, 1024, 80), 512)),
       kUnknownFileFormat},
  };
  WithFlashUtility([&](CImageFlashDlg &dialog) {
    const size_t mark = JournalMark();
    for (const auto &[what, path, box] : refused) {
      SCOPED_TRACE(what);
      boxes.ExpectBox(box, plat::IDOK);
      EXPECT_TRUE(fifo.Answers([&] { Browse(dialog, path); })) << "the window waited for a writer";
      EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
      EXPECT_TRUE(clienttest::IsGrey(dialog, "Start Flash..."));
    }
    // No flash command (the frame's own polls may run meanwhile).
    EXPECT_EQ(CountSince(mark, 44) + CountSince(mark, 46), 0u) << ::testing::PrintToString(SubOpcodesSince(mark));
  });
}

// An image larger than its region is refused before anything is sent.
TEST_F(FlashFromTheFrame, AnImageLargerThanItsRegionSendsNothing) {
  const std::string path = WriteImage(files, "big.img", FirmwareImage(7, 0x38000 + 1, 3));
  const size_t mark = JournalMark();
  WithFlashUtility([&](CImageFlashDlg &dialog) {
    Browse(dialog, path);
    ASSERT_FALSE(clienttest::IsGrey(dialog, "Start Flash..."));
    boxes.ExpectBox(kFlashQuestion, plat::IDYES);
    ExpectWarning("YES");
    boxes.ExpectBox(std::string(kFlashFailedText) + "ffffffff", plat::IDOK);
    EXPECT_TRUE(clienttest::Press(dialog, "Start Flash..."));
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  });
  EXPECT_EQ(CountSince(mark, 44), 0u);
  EXPECT_EQ(CountSince(mark, 46), 0u);
}

// An image with an empty part (a Bios+Fw image of 0x8200 bytes has no
// firmware part; a header alone no data) is refused by Browse and by the
// flash itself, and a region of 0 bytes is never stored: the controller's
// flash keeps every descriptor entry, and its image store is handed nothing.
TEST_F(FlashFromTheFrame, AnImageWithAnEmptyPartStoresNothing) {
  const std::pair<const char *, std::vector<uint8_t>> empty[] = {
      {"a Bios+Fw image of 0x8200 bytes", WithData(Header(6, 0x8200, 0), 0x8000)},
      {"a firmware image of its header alone", Header(2, 512, 0)},
      {"a boot block of its header alone", Header(1, 512, 0)},
  };
  FlashDescriptor before;
  ASSERT_EQ(ReadFlashDescriptor(link, before), 0);
  const nlohmann::json held = Control({{"cmd", "status"}})["units"];
  const size_t mark = JournalMark();
  WithFlashUtility([&](CImageFlashDlg &dialog) {
    for (const auto &[what, bytes] : empty) {
      SCOPED_TRACE(what);
      boxes.ExpectBox(kUnknownFileFormat, plat::IDOK);
      Browse(dialog, WriteImage(files, "empty.img", bytes));
      EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
      EXPECT_TRUE(clienttest::IsGrey(dialog, "Start Flash..."));
    }
  });
  for (const auto &[what, bytes] : empty) EXPECT_EQ(FlashImageFileNew(link, 0, bytes, clock), kFlashFailed) << what;
  const std::vector<uint8_t> image = FirmwareImage(7, 4096, 1);
  ImgFirmwareHeader h;
  ASSERT_GT(ReadImageHeader(image, 0, h, 0), 0);
  for (uint8_t record = kImageBootBlock; record <= kImageDiagnostics; ++record)
    EXPECT_EQ(StoreImageRegion(link, 0, image, h, record, 0, kImageHeaderSize, clock), kFlashFailed) << int(record);
  EXPECT_EQ(CountSince(mark, 44), 0u) << "nothing stored, no descriptor written";
  EXPECT_EQ(CountSince(mark, 46), 0u) << "nothing committed";
  FlashDescriptor after;
  ASSERT_EQ(ReadFlashDescriptor(link, after), 0);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(Control({{"cmd", "status"}})["units"], held);
}

// The image store on the link (no window): pci0 through the real kivserv.
class Flash : public SimMaintenance {
protected:
  void SetUp() override {
    SimMaintenance::SetUp();
    if (HasFatalFailure()) return;
    app.m_Clock = &clock;
  }
  // Record r's stored bytes, read back in 4 KB pieces.
  std::vector<uint8_t> Stored(uint8_t record, size_t size) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at < size; at += 4096) {
      std::vector<uint8_t> piece(std::min<size_t>(4096, size - at));
      const std::array<uint8_t, 10> parameters{record};
      const uint32_t kb = uint32_t(at / 1024);
      EXPECT_EQ(connection.SendQrcCmdChecked(0x20, 16, uint32_t(piece.size()), uint8_t(kb), uint8_t(kb >> 8), 0, 0,
                                             45, parameters, piece),
                0);
      out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
  }
  plat::FakeClock clock{1781000000}; // 2026-06-09 UTC
};

// A refused piece leaves nothing staged: the next flash (a BIOS image)
// commits the BIOS only, and the firmware stays as it was flashed before.
TEST_F(Flash, ARefusedDownloadIsNeverCommittedLater) {
  const std::vector<uint8_t> first = FirmwareImage(7, 4096, 4);
  ASSERT_EQ(FlashImageFileNew(connection, 0, first, clock), 0);
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "44", "0x8104", "--count", "1", "--skip", "2"}, &said), 0) << said;
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  EXPECT_NE(FlashImageFileNew(connection, 0, FirmwareImage(7, 4 * 4096, 5), clock), 0);
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  std::vector<uint8_t> bios = Header(3, 512 + 0x8000, 0);
  for (uint32_t i = 0; i < 0x8000; ++i) bios.push_back(uint8_t(i * 3));
  ASSERT_EQ(FlashImageFileNew(connection, 0, bios, clock), 0);
  EXPECT_EQ(Stored(2, 4096), std::vector<uint8_t>(first.begin() + 512, first.end()));
  EXPECT_EQ(Stored(3, 0x8000), std::vector<uint8_t>(bios.begin() + 512, bios.end()));
}

TEST_F(Flash, PiecesAtKbOffsetsAndTheTypesThatFail) {
  // 0x8200 bytes of type 5 go in pieces at KB offsets 0, 4, ..., 32.
  const std::vector<uint8_t> file = WithData(Header(5, 0x8200 + 512, 0), 0x8200);
  ImgFirmwareHeader h;
  ASSERT_GT(ReadImageHeader(file, 0, h, 0), 0);
  const size_t first = Ran();
  ASSERT_EQ(StoreImageRegion(connection, 0, file, h, 5, 0x8200, 512, clock), 0);
  std::vector<int> offsets;
  const auto ran = Journal();
  for (size_t i = first; i < ran.size(); ++i)
    if (ran[i].block.size() == 32 && ran[i].block[21] == 44 && ran[i].block[22] == 5)
      offsets.push_back(ran[i].block[16] | ran[i].block[17] << 8);
  EXPECT_EQ(offsets, (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28, 32}));
  // Type 7 on the new interface fails before anything is sent.
  const std::vector<uint8_t> i2o = WithData(Header(7, 1024, 0), 512);
  ASSERT_GT(ReadImageHeader(i2o, 0, h, 0), 0);
  const size_t before = Ran();
  EXPECT_EQ(FlashImageFileNew(connection, 0, i2o, clock), -1);
  EXPECT_EQ(Ran(), before);
  // A region longer than the file fails before sending.
  EXPECT_EQ(StoreImageRegion(connection, 0, i2o, h, 2, 4096, 512, clock), -1);
  EXPECT_EQ(Ran(), before);
}

} // namespace
} // namespace hostmaintenance
