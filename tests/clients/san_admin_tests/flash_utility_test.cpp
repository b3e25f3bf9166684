// The Flash Utility opened by command 33010 from the frame's menu: the
// older pair's controller (type 'b') refuses an image of the wrong size,
// takes a checked one through old commands 33 (twice busy, then accepted)
// and 34, resets and rescans; the FSI pair (type 'm', firmware 7.80)
// takes its image through the store and flash requests 44 and 46. The
// simulated controllers keep what they flashed.
#include <QLabel>
#include <QPushButton>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include "clients/san/admin/flash_utility_dlg.h"
#include "clients/san/link/flash_image.h"
#include "protocol/bytes.h"
#include "tests/clients/san_admin_tests/partner_frame_fixture.h"
#include "tests/clients/support/chosen_fifo.h"
#include "tests/clients/support/user_path.h"

namespace partnertest {
namespace {

constexpr char kStopIo[] = "Stop all I/O before downloading new firmware.\nClick OK to download.";
constexpr char kInitiating[] = "Initiating controller system reset.\nReset will take 30+ seconds.";

// A header for product (model code) at header_at of file, with flags.
void PutHeader(std::vector<uint8_t> &file, size_t header_at, const char *product, uint32_t flags = 0) {
  uint8_t *h = &file[header_at];
  std::fill(h, h + san::kImaHeaderSize, 0);
  h[2] = 'R';
  std::memcpy(h + 4, product, std::strlen(product));
  std::memcpy(h + 21, "01.02", 6);
  std::memcpy(h + 29, "03", 3);
  std::memcpy(h + 34, "Dec 15", 7);
  std::memcpy(h + 41, "21:00", 6);
  proto::put_u32le(h + 76, flags);
}

// An image of size bytes with a header for product at header_at; the rest
// a pattern, or fill throughout.
std::vector<uint8_t> ImageBytes(size_t size, size_t header_at, const char *product,
                                std::optional<uint8_t> fill = std::nullopt) {
  std::vector<uint8_t> file(size);
  for (size_t i = 0; i < size; ++i) file[i] = fill ? *fill : uint8_t(i * 7 / 4096);
  PutHeader(file, header_at, product);
  return file;
}

std::string WriteFile(const std::string &path, const std::vector<uint8_t> &file) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), long(file.size()));
  return path;
}

std::string WriteImage(const std::string &path, size_t size, size_t header_at, const char *product,
                       std::optional<uint8_t> fill = std::nullopt) {
  return WriteFile(path, ImageBytes(size, header_at, product, fill));
}

// The FSI pair's layout ('m'): 4 MB, headers at 2048 and 264192.
constexpr size_t kFsiSize = 4194304, kFsiFirst = 2048, kFsiSecond = 264192;

// A two-part FSI image (the first header sends the check to the second)
// whose bytes in [from, to) are zeros, headers excepted.
std::vector<uint8_t> FsiImageZeroedIn(size_t from, size_t to) {
  std::vector<uint8_t> file = ImageBytes(kFsiSize, kFsiFirst, "KIVEXTERNSM");
  std::fill(file.begin() + long(from), file.begin() + long(to), 0);
  PutHeader(file, kFsiFirst, "KIVEXTERNSM", 1u << 30);
  PutHeader(file, kFsiSecond, "KIVEXTERNSM");
  return file;
}

class Flash : public PartnerFrame {
protected:
  // What the unit flashed last as kivsimctl reports it under the unit
  // ("<bytes> bytes, FNV-1a <hash>"; "" for nothing).
  std::string Flashed(const std::string &unit) {
    std::string out;
    EXPECT_EQ(server.SimCtl({"status"}, &out), 0);
    const size_t at = out.find("unit " + unit + "\n");
    if (at == std::string::npos) return "";
    const size_t end = out.find("\nunit ", at + 1);
    const size_t line = out.find("  flashed image: ", at);
    if (line == std::string::npos || line > end) return "";
    return out.substr(line + 17, out.find('\n', line) - line - 17);
  }
  // The firmware WARNING, answered with word and OK.
  void ExpectTyped(const char *word) {
    boxes.ExpectDialog("CWarningDlg", [word](QDialog &w) {
      w.findChild<QLineEdit *>("idc1841")->setText(word);
      clienttest::PressId(w, 1);
      return w.result();
    });
  }
  // The Flash Utility from the menu: Browse picks path, whose check must
  // pass; between_check_and_apply runs next (the user's world may change
  // the file), then Apply with the WARNING confirmed. Returns the journal's
  // mark taken just before Apply.
  size_t FlashThroughTheDialog(const std::string &path, const std::function<void()> &between_check_and_apply = {}) {
    size_t mark = 0;
    boxes.ExpectBox(kStopIo, plat::IDOK);
    boxes.ExpectDialog("CFlashUtilityDlg", [&](QDialog &d) {
      boxes.ExpectFile(path);
      clienttest::PressId(d, 2277);
      auto *apply = d.findChild<QPushButton *>("idc2276");
      EXPECT_TRUE(apply->isEnabled()) << d.findChild<QLabel *>("idc601")->text().toStdString();
      if (between_check_and_apply) between_check_and_apply();
      ExpectTyped("YES");
      boxes.ExpectBox(kInitiating, plat::IDOK);
      mark = Mark();
      clienttest::Press(*apply);
      return d.result();
    });
    Run(san::cmd::kFlashUtility);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
    return mark;
  }
  // The same text for the image file at path.
  static std::string Expected(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t hash = 2166136261u;
    for (char b : bytes) hash = (hash ^ uint8_t(b)) * 16777619u;
    char text[64];
    std::snprintf(text, sizeof text, "%zu bytes, FNV-1a %08x", bytes.size(), hash);
    return text;
  }
};

TEST_F(Flash, OlderControllerTakesTheImageThroughOldCommands) {
  Pick(kOldA);
  const std::string wrong = WriteImage(dir.file("wrong.ima"), 1048576, 0, "KIVEXTERNALSB");
  const std::string good = WriteImage(dir.file("good.ima"), 524288, 0, "KIVEXTERNALSB");
  std::string refused, accepted;
  bool apply_after_wrong = true;
  size_t mark = 0;
  boxes.ExpectBox(kStopIo, plat::IDOK);
  boxes.ExpectDialog("CFlashUtilityDlg", [&](QDialog &d) {
    auto *apply = d.findChild<QPushButton *>("idc2276");
    boxes.ExpectFile(wrong);
    clienttest::PressId(d, 2277);
    refused = d.findChild<QLabel *>("idc601")->text().toStdString();
    apply_after_wrong = apply->isEnabled();
    boxes.ExpectFile(good);
    clienttest::PressId(d, 2277);
    accepted = d.findChild<QLabel *>("idc601")->text().toStdString();
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CFlashUtilityDlg"));
    EXPECT_TRUE(apply->isEnabled());
    ExpectTyped("yes");
    boxes.ExpectBox(kInitiating, plat::IDOK);
    EXPECT_EQ(server.SimCtl({"inject", "olda", "opcode", "33", "0x8106", "--count", "2"}), 0);
    mark = Mark();
    clienttest::Press(*apply);
    return d.result();
  });
  Run(san::cmd::kFlashUtility);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
  EXPECT_EQ(refused, "Image file is wrong size for target controller.");
  EXPECT_FALSE(apply_after_wrong);
  EXPECT_NE(accepted.find("Firmware Image Information:\n Target Controller: KIV Ext-4098\n ID: KIVEXTERNALSB\n"),
            std::string::npos)
      << accepted;
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "old 33"), 128 + 2) << "128 pieces, the first twice busy";
  const auto flash = std::find(sent.begin(), sent.end(), "old 34");
  ASSERT_NE(flash, sent.end());
  EXPECT_EQ(std::count(flash, sent.end(), "old 33"), 0) << "every piece before the flash";
  EXPECT_NE(std::find(flash, sent.end(), "old 87"), sent.end()) << "then the reset";
  EXPECT_EQ(Flashed("olds"), Expected(good)) << "the whole image, each piece in its place";
}

// A FIFO chosen as the image is refused at once: the window does not wait
// for someone to write to it.
TEST_F(Flash, AFifoChosenAsTheImageIsRefusedAtOnce) {
  Pick(kOldA);
  clienttest::ChosenFifo fifo(dir.file("pipe.ima"));
  ASSERT_TRUE(fifo.made());
  std::string refused;
  bool answered = false, apply = true;
  boxes.ExpectBox(kStopIo, plat::IDOK);
  boxes.ExpectDialog("CFlashUtilityDlg", [&](QDialog &d) {
    boxes.ExpectFile(fifo.path());
    answered = fifo.Answers([&] { clienttest::PressId(d, 2277); });
    refused = d.findChild<QLabel *>("idc601")->text().toStdString();
    apply = d.findChild<QPushButton *>("idc2276")->isEnabled();
    clienttest::PressId(d, 2);
    return d.result();
  });
  Run(san::cmd::kFlashUtility);
  EXPECT_TRUE(answered) << "the window waited for a writer";
  EXPECT_EQ(refused, "Cannot open file.\nIt is a FIFO, not a regular file.");
  EXPECT_FALSE(apply);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

TEST_F(Flash, FsiControllerTakesTheImageThroughTheStoreRequests) {
  Pick(kDuoA);
  const std::string good = WriteImage(dir.file("m.ima"), 4194304, 2048, "KIVEXTERNSM");
  const std::vector<std::string> sent = Commands(FlashThroughTheDialog(good));
  EXPECT_GT(std::count(sent.begin(), sent.end(), "sub 44"), 0);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "old 33"), 0);
  const auto flash = std::find(sent.begin(), sent.end(), "sub 46");
  ASSERT_NE(flash, sent.end());
  EXPECT_NE(std::find(flash, sent.end(), "sub 144"), sent.end()) << "then the reset";
  EXPECT_EQ(Flashed("duo"), Expected(good)) << "the pieces at their KB offsets";
}

// The image is read once, at the check: a file replaced between the
// check and Apply (by 3 MB of zeros, or by another controller's image)
// flashes the bytes that were checked, and only as many as the
// controller's layout holds.
TEST_F(Flash, AFileSwappedAfterTheCheckFlashesTheCheckedImage) {
  Pick(kOldA);
  const std::string path = dir.file("swapped.ima");
  const std::pair<const char *, std::function<void()>> swaps[] = {
      {"zeros", [&] { std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(3 * 1048576, '\0'); }},
      {"the FSI pair's image", [&] { WriteImage(path, 4194304, 2048, "KIVEXTERNSM"); }},
  };
  for (const auto &[what, swap] : swaps) {
    SCOPED_TRACE(what);
    const std::string checked = Expected(WriteImage(path, 524288, 0, "KIVEXTERNALSB"));
    const std::vector<std::string> sent = Commands(FlashThroughTheDialog(path, swap));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "old 33"), 128) << "the layout's 512 KB, no more";
    EXPECT_EQ(Flashed("olds"), checked) << "the bytes that were checked";
  }
}

TEST_F(Flash, AFailedPieceShowsItsCodeAndKeepsTheDialog) {
  Pick(kOldA);
  const std::string good = WriteImage(dir.file("good.ima"), 524288, 0, "KIVEXTERNALSB");
  size_t mark = 0;
  bool still_open = false;
  boxes.ExpectBox(kStopIo, plat::IDOK);
  boxes.ExpectDialog("CFlashUtilityDlg", [&](QDialog &d) {
    boxes.ExpectFile(good);
    clienttest::PressId(d, 2277);
    ExpectTyped("YES");
    boxes.ExpectBox("The firmware flash operation has failed.\nPlease retry the operation manually.\nNow.\n"
                    "Error 0x0106 - Controller busy",
                    plat::IDOK);
    EXPECT_EQ(server.SimCtl({"inject", "olda", "opcode", "33", "0x8106", "--count", "3", "--skip", "1"}), 0);
    mark = Mark();
    clienttest::PressId(d, 2276);
    still_open = d.result() == 0;
    d.reject();
    return d.result();
  });
  Run(san::cmd::kFlashUtility);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(sent, (std::vector<std::string>{"old 33", "old 33", "old 33", "old 33"}))
      << "the first piece, three tries of the second, nothing after";
  EXPECT_TRUE(still_open);
  EXPECT_EQ(Flashed("olds"), "");
}

// An image whose header stands over nothing (zeros after it, or an
// erased flash's 0xFF around it in the larger layout), or one of whose
// two parts is empty (zeros up to the second header or after it; 4 MB of
// zeros with one stray byte) is refused at the check: Apply stays grey,
// nothing is sent and the controller keeps no image.
TEST_F(Flash, AnImageWithNothingPastItsHeaderIsRefused) {
  std::vector<uint8_t> stray = ImageBytes(kFsiSize, kFsiFirst, "KIVEXTERNSM", 0x00);
  stray[kFsiFirst + 5000] = 0x5A;
  const struct Case {
    const char *what;
    uint8_t controller;
    const char *unit;
    std::vector<uint8_t> bytes;
    const char *message;
  } cases[] = {
      {"zeros after the header", kOldA, "olds", ImageBytes(524288, 0, "KIVEXTERNALSB", 0x00), san::kBlankImageText},
      {"0xFF around the header", kDuoA, "duo", ImageBytes(kFsiSize, kFsiFirst, "KIVEXTERNSM", 0xFF),
       san::kBlankFirstPartText},
      {"zeros up to the second header", kDuoA, "duo", FsiImageZeroedIn(0, kFsiSecond), san::kBlankFirstPartText},
      {"zeros after the second header", kDuoA, "duo", FsiImageZeroedIn(kFsiSecond, kFsiSize),
       san::kBlankSecondPartText},
      {"zeros with one stray byte", kDuoA, "duo", stray, san::kBlankSecondPartText},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Pick(c.controller);
    const std::string blank = WriteFile(dir.file("blank.ima"), c.bytes);
    std::string message;
    bool apply = true;
    const size_t mark = Mark();
    boxes.ExpectBox(kStopIo, plat::IDOK);
    boxes.ExpectDialog("CFlashUtilityDlg", [&](QDialog &d) {
      boxes.ExpectFile(blank);
      clienttest::PressId(d, 2277);
      message = d.findChild<QLabel *>("idc601")->text().toStdString();
      apply = d.findChild<QPushButton *>("idc2276")->isEnabled();
      clienttest::PressId(d, 2);
      return d.result();
    });
    Run(san::cmd::kFlashUtility);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
    EXPECT_EQ(message, c.message);
    EXPECT_FALSE(apply);
    const std::vector<std::string> sent = Commands(mark);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "old 33") + std::count(sent.begin(), sent.end(), "sub 44"), 0);
    EXPECT_EQ(Flashed(c.unit), "") << "the controller keeps no image";
  }
}

} // namespace
} // namespace partnertest
