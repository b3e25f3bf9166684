// The program as main() builds it (hostshell::HostProgram), against the
// real kivserv and kivdrvd on the host client's simulated host: the frame
// started on a private data folder with an administrator's pair on the
// command line, and the real controller view opened on pci0 (firmware
// 7.00) by a double click on the server's tile.
#pragma once

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <nlohmann/json.hpp>

#include "clients/host/admin/error_table_sheet.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_shell_tests/program_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {

class SimFrame : public hostshell::HostProgram {
protected:
  void SetUp() override {
    StartProgram(FrameScenario());
    if (HasFatalFailure()) return;
    BeforeView();
    if (HasFatalFailure()) return;
    OpenControllerView();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Pump([&] { return app->Link().m_FirmwareNumber == FrameFirmware(); }));
    signed_on_dialogs = boxes.Dialogs().size();
  }
  // The simulated host kivdrvd runs on; pci0 stays its first controller.
  virtual std::string FrameScenario() { return hostlink::HostScenario(); }
  // What the test sets up once the program runs, before the controller
  // view opens (and signs on).
  virtual void BeforeView() {}
  // pci0's firmware number in that scenario (7.00).
  virtual uint32_t FrameFirmware() { return 0x700; }
  // The host client's simulated host with pci0's firmware changed, written
  // to the test's folder; its path.
  std::string HostWithFirmware(const nlohmann::json &firmware) {
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    host["controllers"][0]["firmware"] = firmware;
    const std::string path = ShellTest::dir.file("firmware.json");
    std::ofstream(path) << host.dump(2);
    return path;
  }

  // The dialogs run since the fixture's sign-on.
  std::vector<std::string> Dialogs() const {
    const std::vector<std::string> all = boxes.Dialogs();
    return {all.begin() + std::ptrdiff_t(std::min(signed_on_dialogs, all.size())), all.end()};
  }

  // The sub-opcodes of the controller commands after journal entry mark,
  // oldest first.
  std::vector<int> SubOpcodesSince(size_t mark) {
    std::vector<int> subs;
    for (const std::string &line : JournalSince(mark)) {
      // "<kind> xx xx ...": byte 21 of a 32-byte block.
      const size_t bytes = line.find(' ') + 1;
      if (line.size() - bytes != 32 * 3 - 1) continue;
      subs.push_back(std::stoi(line.substr(bytes + 21 * 3, 2), nullptr, 16));
    }
    return subs;
  }
  size_t CountSince(size_t mark, int sub) {
    const std::vector<int> subs = SubOpcodesSince(mark);
    return size_t(std::count(subs.begin(), subs.end(), sub));
  }
  // The WARNING form as the user answers it: word typed, OK pressed.
  void ExpectWarning(const std::string &word) {
    boxes.ExpectDialog("CWarningDlg", [word](QDialog &d) {
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc1841"), QString::fromStdString(word)));
      EXPECT_TRUE(clienttest::Press(d, "OK"));
      return d.result();
    });
  }
  // Another administrator's client signed on to pci0 (firmware 7.00).
  void SignOnOther(host::CServerConnection &other) {
    ASSERT_EQ(other.Login(kAdmin, password), 0);
    other.m_NewInterface = 1;
    other.m_ConfigKind = host::kConfigNew;
    other.m_FirmwareNumber = 0x700;
    other.SetLockState();
  }

  size_t signed_on_dialogs = 0;
};

// The Error Table sheet in that frame, as a user opens it.
class ErrorTableFrame : public SimFrame {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    SimFrame::SetUp();
  }
  // Administration > Error Table, turned to page; the sheet (null when
  // none opened).
  host::CErrorTableSheet *OpenErrorTable(QWidget *page_of(host::CErrorTableSheet &)) {
    EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), host::cmd::kErrorTable));
    auto *sheet = dynamic_cast<host::CErrorTableSheet *>(app->m_ErrorTableSheet.data());
    if (!sheet || !Pump([&] { return sheet->isVisible(); })) return nullptr;
    QWidget *page = page_of(*sheet);
    EXPECT_NE(page, nullptr);
    if (page) {
      EXPECT_TRUE(clienttest::ClickTab(*sheet->Tabs(), sheet->Tabs()->indexOf(page)));
    }
    return sheet;
  }
  // An event raised on pci0's device at channel 0, target (with sense
  // data in hex when given).
  void Raise(int code, int target, const char *sense = nullptr) {
    nlohmann::json e{{"cmd", "event"}, {"controller", "pci0"}, {"code", code}, {"channel", 0}, {"target", target},
                     {"lun", 0}};
    if (sense) e["sense"] = sense;
    ASSERT_TRUE(Control(e).is_object());
  }
  QPushButton *Button(QWidget &w, int id) { return w.findChild<QPushButton *>(QString("idc%1").arg(id)); }
  // Pumps, deferred deletions included, until probe holds.
  static bool PumpGone(const std::function<bool()> &probe) {
    return clienttest::WaitUntil([&] {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return probe();
    });
  }
};

} // namespace hostmaintenance
