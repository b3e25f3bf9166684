// The SES firmware download dialog opened by command 33019 from the
// frame's menu, through the real kivserv and kivdrvd on the simulated
// host whose enclosures' SES devices answer the pass-through: the list of
// each enclosure's services modules, the ".efi" check, the download of
// numbered chunks to every enclosure, and the failures that stop it.
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "clients/san/admin/ses_firmware_dlg.h"
#include "protocol/bytes.h"
#include "tests/clients/san_admin_tests/enclosure_frame_fixture.h"
#include "tests/clients/support/chosen_fifo.h"
#include "tests/clients/support/user_path.h"

namespace enclosuretest {
namespace {

// An ".efi" file: the header, the locator (offset 297, length, 1), image.
std::string WriteEfi(const std::string &path, uint32_t image_length, uint32_t claimed = 0) {
  // The header is 297 bytes long, so the image begins right behind the locator's last byte at 296.
  // The offset written at 288 must follow if this length changes.
  std::vector<uint8_t> f(297);
  std::memcpy(f.data(), "XXXX", 4);
  f[4] = 1;
  // The date, two decimal digits to a byte: 20 26 12 01 is the 2026-12-01 that the first test
  // finds in the dialog's message.
  f[12] = 0x20, f[13] = 0x26, f[14] = 0x12, f[15] = 0x01;
  // Vendor, product and version fill 8, 16 and 4 bytes, padded with spaces and without an ending
  // zero; the message shows the padding as it stands.
  std::memcpy(&f[256], "KIVSYS  ", 8);
  std::memcpy(&f[264], "SIM SES SHELF   ", 16);
  std::memcpy(&f[280], "0200", 4);
  f[284] = 1;
  proto::put_u32be(&f[288], 297);
  // A claimed length of 0 means the true length, so any wrong length but zero can be written.
  proto::put_u32be(&f[292], claimed ? claimed : image_length);
  f[296] = 1;
  // Byte i is i * 7 modulo 256. AFileChangedAfterTheCheckSendsTheCheckedImage builds its expected
  // image by the same formula, so the two must change together.
  for (uint32_t i = 0; i < image_length; ++i) f.push_back(uint8_t(i * 7));
  // The stream is a temporary: it is closed, and the file complete, before the path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(f.data()), std::streamsize(f.size()));
  return path;
}

// Copies the five columns of each row as text, so that a list can still be compared after the
// dialog has refilled it or is gone.
std::vector<std::vector<std::string>> Rows(QTreeWidget &list) {
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    std::vector<std::string> row;
    for (int c = 0; c < 5; ++c) row.push_back(list.topLevelItem(i)->text(c).toStdString());
    out.push_back(row);
  }
  return out;
}

// Each test queues its answers first, then runs the menu command. The queued handler works the
// dialog and copies what it sees into the test's locals, which are checked once the command has
// returned.
class SesDownload : public EnclosureFrame {
protected:
  void SetUp() override {
    AsEdition2();
    EnclosureFrame::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone; without this check Pick
    // would go on with a window that may not be open.
    if (HasFatalFailure()) return;
    Pick(kEnc106);
  }
  // The WARNING dialog answered with word and OK.
  void AnswerWarning(const std::string &word) {
    // This only queues the answer, so it has to come before the click on 2537 that brings the
    // warning up. The handler runs later and keeps its own copy of word, since the caller's string
    // may be a temporary.
    boxes.ExpectDialog("CWarningDlg", [word](QDialog &d) {
      d.findChild<QLineEdit *>("idc1841")->setText(QString::fromStdString(word));
      clienttest::PressId(d, 1);
      return d.result();
    });
  }
  // The chunks the enclosures stored after mark: {enclosure, chunk, length}.
  std::vector<std::array<unsigned, 3>> Chunks(size_t mark) {
    std::vector<std::array<unsigned, 3>> out;
    // A stored chunk is a note of five values: enclosure, chunk number and a 24-bit length, high
    // byte first. 1808 arrives as 0, 7, 16, because 7 * 256 + 16 = 1808. Notes of another size are
    // passed over.
    for (const auto &n : Entries(mark, "note"))
      if (n.size() == 5) out.push_back({n[0], n[1], n[2] << 16 | n[3] << 8 | n[4]});
    return out;
  }
  size_t Sent(size_t mark, const char *command) {
    const std::vector<std::string> sent = Commands(mark);
    return size_t(std::count(sent.begin(), sent.end(), command));
  }
};

TEST_F(SesDownload, EveryEnclosureTakesTheImageInNumberedChunks) {
  const std::string efi = WriteEfi(dir.file("shelf.efi"), 10000);
  std::vector<std::vector<std::string>> before, after;
  std::string message;
  // Both flags start as the opposite of what is expected, so a handler that did not run fails the
  // checks below.
  bool apply_before = true, apply_after = false;
  size_t mark = 0;
  boxes.ExpectFile(efi);
  boxes.ExpectDialog("CSesFirmwareDlg", [&](QDialog &d) {
    auto &dlg = dynamic_cast<san::CSesFirmwareDlg &>(d);
    before = Rows(*dlg.List());
    apply_before = dlg.ApplyButton()->isEnabled();
    Click(d, 2538);
    message = d.findChild<QLabel *>("idc601")->text().toStdString();
    apply_after = dlg.ApplyButton()->isEnabled();
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CSesFirmwareDlg"));
    dlg.List()->topLevelItem(2)->setSelected(true); // the selection does not matter
    // Marked after the dialog has filled its list, so the "sub 216" commands counted later come
    // from the reading after the download and not from the opening.
    mark = Mark();
    AnswerWarning("yes");
    Click(d, 2537);
    after = Rows(*dlg.List());
    Click(d, 2);
    return d.result();
  });
  Run(san::cmd::kSesDownload);
  // Three enclosures with two modules each: row (n - 1) * 2 is module A of enclosure n, which
  // makes row 4 the first one of enclosure 3.
  ASSERT_EQ(before.size(), 6u);
  EXPECT_EQ(before[0], (std::vector<std::string>{"1", "KIVSYS", "SIM SES SHELF", "0100", ""}));
  EXPECT_EQ(before[1], (std::vector<std::string>{"1", "", "", "----", "empty"})) << "module B is not installed";
  EXPECT_EQ(before[4][0], "3");
  EXPECT_EQ(before[4][3], "0102");
  EXPECT_FALSE(apply_before);
  EXPECT_TRUE(apply_after);
  EXPECT_EQ(message, "Vendor  : KIVSYS  \r\nProduct : SIM SES SHELF   \r\nVersion : 0200\r\nDate    : 2026-12-01");
  // 10000 bytes: chunks 0, 1, 2 of 4096, 4096 and 1808 to each enclosure.
  std::vector<std::array<unsigned, 3>> expected;
  for (unsigned n = 1; n <= 3; ++n)
    for (auto [k, length] : {std::pair{0u, 4096u}, {1u, 4096u}, {2u, 1808u}}) expected.push_back({n, k, length});
  EXPECT_EQ(Chunks(mark), expected);
  // A lower bound of 3 * 10000 ms on the simulated clock; the test itself does not wait that long.
  EXPECT_GE(sim_clock->slept_ms, 3 * 10000u) << "each enclosure is given 10 s";
  // The simulated enclosures keep reporting their old version after storing the image, so the
  // fresh list equals the first one, "0100" included.
  EXPECT_EQ(after, before) << "the list read again";
  EXPECT_GT(Sent(mark, "sub 216"), 3u);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

TEST_F(SesDownload, ARefusedWarningSendsNothing) {
  const std::string efi = WriteEfi(dir.file("shelf.efi"), 100);
  size_t mark = 0;
  boxes.ExpectFile(efi);
  boxes.ExpectDialog("CSesFirmwareDlg", [&](QDialog &d) {
    Click(d, 2538);
    mark = Mark();
    // Any command sent after this refusal would show in the counts of 173 and 174. The dialog
    // stays open and is closed by the click on 2.
    AnswerWarning("no");
    Click(d, 2537);
    Click(d, 2);
    return d.result();
  });
  Run(san::cmd::kSesDownload);
  EXPECT_EQ(Sent(mark, "sub 173") + Sent(mark, "sub 174"), 0u);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

TEST_F(SesDownload, AFailedChunkStopsEverythingAfterIt) {
  const std::string efi = WriteEfi(dir.file("shelf.efi"), 10000);
  size_t mark = 0;
  std::vector<std::vector<std::string>> before, after;
  boxes.ExpectFile(efi);
  boxes.ExpectDialog("CSesFirmwareDlg", [&](QDialog &d) {
    auto &dlg = dynamic_cast<san::CSesFirmwareDlg &>(d);
    before = Rows(*dlg.List());
    Click(d, 2538);
    // The data phase of the second chunk fails in transport.
    Inject("enc106", "sub-opcode", 174, 0x8106, 1, 1, {"--transport"});
    mark = Mark();
    // Capitals are accepted as well as the "yes" of the first test.
    AnswerWarning("YES");
    // The box appears while the click on 2537 is being handled, so it must be expected before that
    // click.
    boxes.ExpectBox("Error returned by the server. Error code : 0xd000.", plat::IDOK);
    Click(d, 2537);
    after = Rows(*dlg.List());
    Click(d, 2);
    return d.result();
  });
  Run(san::cmd::kSesDownload);
  // Chunk 0 of enclosure 1 is all that was stored: chunk 1 failed, chunk 2 was not tried, and
  // enclosures 2 and 3 were not begun.
  EXPECT_EQ(Chunks(mark), (std::vector<std::array<unsigned, 3>>{{1, 0, 4096}}));
  // One 173 goes out ahead of each chunk's 174: one for the stored chunk 0 and one for chunk 1,
  // whose 174 fails.
  EXPECT_EQ(Sent(mark, "sub 173"), 2u) << "no command after the failed chunk";
  EXPECT_EQ(Sent(mark, "sub 216"), 0u) << "the list is not read again";
  EXPECT_EQ(after, before);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

TEST_F(SesDownload, AnImageOfMoreThan256ChunksIsRefusedAtTheCheck) {
  // 256 chunks of 4096 bytes hold 1048576 bytes; the one byte more would need a 257th chunk.
  const std::string efi = WriteEfi(dir.file("big.efi"), 1048577);
  std::string message;
  bool apply = true;
  boxes.ExpectFile(efi);
  boxes.ExpectDialog("CSesFirmwareDlg", [&](QDialog &d) {
    Click(d, 2538);
    message = d.findChild<QLabel *>("idc601")->text().toStdString();
    apply = dynamic_cast<san::CSesFirmwareDlg &>(d).ApplyButton()->isEnabled();
    Click(d, 2);
    return d.result();
  });
  Run(san::cmd::kSesDownload);
  EXPECT_EQ(message, "Illegal firmware header format.");
  EXPECT_FALSE(apply);
}

// A FIFO chosen as the firmware file is refused at once: the window does
// not wait for someone to write to it.
TEST_F(SesDownload, AFifoChosenAsTheFirmwareFileIsRefusedAtOnce) {
  clienttest::ChosenFifo fifo(dir.file("pipe.efi"));
  // Without a real FIFO at this path the test would be checking some other kind of file.
  ASSERT_TRUE(fifo.made());
  std::string message;
  bool answered = false, apply = true;
  boxes.ExpectFile(fifo.path());
  boxes.ExpectDialog("CSesFirmwareDlg", [&](QDialog &d) {
    // Opening a FIFO for reading normally blocks until a writer opens it, and none does here. The
    // click therefore runs under Answers, which reports whether it came back.
    answered = fifo.Answers([&] { Click(d, 2538); });
    message = d.findChild<QLabel *>("idc601")->text().toStdString();
    apply = dynamic_cast<san::CSesFirmwareDlg &>(d).ApplyButton()->isEnabled();
    Click(d, 2);
    return d.result();
  });
  Run(san::cmd::kSesDownload);
  EXPECT_TRUE(answered) << "the window waited for a writer";
  EXPECT_EQ(message, "Cannot open file.");
  EXPECT_FALSE(apply);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
}

// What each enclosure's SES device took, as the simulated host reports it:
// "enclosure <n> image: <bytes> bytes, FNV-1a <hash>" lines.
std::vector<std::string> EnclosureImages(viewtest::ServerStack &server) {
  std::string status;
  // ASSERT cannot be used in a function that returns a value. If the command fails, the list most
  // likely stays short and the caller's comparison fails too.
  EXPECT_EQ(server.SimCtl({"status"}, &status), 0);
  std::vector<std::string> out;
  std::istringstream in(status);
  // Only lines indented by two spaces and starting with "enclosure" count; the indent is cut off
  // so that they equal the text TakenByAll builds.
  for (std::string line; std::getline(in, line);)
    if (line.rfind("  enclosure ", 0) == 0) out.push_back(line.substr(2));
  return out;
}

// The lines EnclosureImages reads when every one of the three enclosures
// took image.
std::vector<std::string> TakenByAll(const std::vector<uint8_t> &image) {
  // 32-bit FNV-1a: the byte is mixed in before the multiplication, and the unsigned product wraps
  // modulo 2^32 as the hash requires.
  uint32_t hash = 2166136261u;
  for (uint8_t b : image) hash = (hash ^ b) * 16777619u;
  std::vector<std::string> out;
  for (int n = 1; n <= 3; ++n) {
    char line[96];
    // This must match the simulated host's line to the letter, with the hash as eight lower-case
    // digits and its leading zeros.
    std::snprintf(line, sizeof line, "enclosure %d image: %zu bytes, FNV-1a %08x", n, image.size(), hash);
    out.push_back(line);
  }
  return out;
}

// The image is read once, at the check: a file changed between Browse and
// Apply (its image's bytes turned over, or cut to its header) sends the
// bytes that were checked to every enclosure.
TEST_F(SesDownload, AFileChangedAfterTheCheckSendsTheCheckedImage) {
  const std::string efi = dir.file("shelf.efi");
  std::vector<uint8_t> checked(10000);
  for (uint32_t i = 0; i < checked.size(); ++i) checked[i] = uint8_t(i * 7);
  const std::pair<const char *, std::function<void()>> changes[] = {
      {"other bytes",
       [&] {
         std::string f = kivtest::read_file(efi);
         // Starting at 297 leaves header and length intact, so a second reading would find a
         // well-formed file with another image, and only the hash would tell.
         for (size_t i = 297; i < f.size(); ++i) f[i] = char(~f[i]);
         kivtest::write_file(efi, f);
       }},
      {"cut to its header", [&] { kivtest::write_file(efi, kivtest::read_file(efi).substr(0, 297)); }},
  };
  for (const auto &[what, change] : changes) {
    SCOPED_TRACE(what);
    // Written anew for each case, because the change made in the case before has spoiled the file.
    WriteEfi(efi, 10000);
    boxes.ExpectFile(efi);
    boxes.ExpectDialog("CSesFirmwareDlg", [&](QDialog &d) {
      Click(d, 2538);
      change();
      AnswerWarning("yes");
      Click(d, 2537);
      Click(d, 2);
      return d.result();
    });
    Run(san::cmd::kSesDownload);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
    EXPECT_TRUE(Texts().empty()) << testing::PrintToString(Texts());
    EXPECT_EQ(EnclosureImages(server), TakenByAll(checked));
  }
}

class NineEnclosures : public SesDownload {
protected:
  void Edit(nlohmann::json &s) override {
    nlohmann::json &list = s["controllers"][0]["enclosures"];
    while (list.size() < 9) {
      // A copy, so that the enclosure it is taken from keeps its own target. Three enclosures are
      // there at first, so the first copy gets 3 - 2 = 1.
      nlohmann::json e = list[1];
      e["target"] = int(list.size()) - 2; // 1 to 6 on channel 1
      list.push_back(e);
    }
  }
};

TEST_F(NineEnclosures, TheListHoldsEight) {
  size_t rows = 0;
  // Marked before the dialog opens, since the commands of interest are those that fill its list.
  const size_t mark = Mark();
  boxes.ExpectDialog("CSesFirmwareDlg", [&](QDialog &d) {
    rows = size_t(dynamic_cast<san::CSesFirmwareDlg &>(d).List()->topLevelItemCount());
    Click(d, 2);
    return d.result();
  });
  Run(san::cmd::kSesDownload);
  // Eight enclosures with two module rows each.
  EXPECT_EQ(rows, 16u);
  const auto pages = Entries(mark, "mailbox");
  // Bytes 21 to 23 hold the sub-opcode 216, the value 4 and the enclosure number. The size is
  // tested first because shorter mailboxes have no byte 23.
  const bool ninth = std::any_of(pages.begin(), pages.end(), [](const auto &m) {
    return m.size() > 23 && m[21] == 216 && m[22] == 4 && m[23] == 9;
  });
  EXPECT_FALSE(ninth) << "the ninth enclosure is not asked for";
}

} // namespace
} // namespace enclosuretest
