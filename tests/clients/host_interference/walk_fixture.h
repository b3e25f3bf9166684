// kiv2cl walked through its configuration paths while other things happen:
// the program as main() builds it over kivdrvd and kivserv on the
// simulated host (pci0: firmware 7.00, a RAID 5 over 0:0-0:2, a RAID 1
// over 0:3-0:4, the hot spare 1:0 and the free drives 1:1 and 1:2),
// kivevent forwarding the controllers' events to its listener, and a
// second signed-on connection to kivserv for another client's changes.
//
// Each step of a walk is a user's action through the frame's menus and
// the wizard's buttons, or interference between them; after every Apply,
// Open and Clear the controller is read back and held against what the
// program's last box said (tests/support/write_invariant.h).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>

#include "clients/platform/interaction.h"
#include "tests/clients/host_wizard_tests/wizard_fixture.h"
#include "tests/events/daemon_process.h"
#include "tests/support/controller_holding.h"
#include "tests/support/data_folder_trouble.h"
#include "tests/support/interference.h"
#include "tests/support/write_invariant.h"

namespace hostinterference {

namespace walk = kivtest::interference;

// The steps a walk draws from, by weight. The order is the table's.
enum StepId : size_t {
  kAutoNew,
  kAutoAdd,
  kAutoExpand,
  kAssistedNew,
  kAssistedAdd,
  kAssistedExpand,
  kManualNew,
  kManualAdd,
  kManualEdit,
  kManualExpand,
  kManualDefragment,
  kPickArray,
  kDragFree,
  kDragOut,
  kMakeSpare,
  kAddArray,
  kNext,
  kEditLevel,
  kEditSize,
  kAddDrive,
  kRowLevel,
  kRowSize,
  kDeleteDrive,
  kApply,
  kBack,
  kCancel,
  kClear,
  kSave,
  kOpen,
  kEventInfo,
  kDriveFails,
  kScan,
  kOtherAdds,
  kOtherDeletes,
  kOtherSpare,
  kInjectWrite,
  kInjectClear,
  kFolderFull,
  kFolderNoNewFile,
};
const std::vector<walk::StepKind> &StepTable();

// The user at the keyboard: every box and dialog of the program answered
// as the walk's step chose (confirm or decline), each one recorded.
class WalkingUser : public plat::Interaction {
public:
  int ShowBox(const plat::BoxRequest &request) override;
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  std::optional<std::string> ChooseFile(const plat::FileChoice &choice) override;
  int RunDialog(QDialog &dialog) override;

  bool confirm = true;                 // Yes, OK and the typed YES; else No, Cancel, "no"
  int method_button = 0;               // the method dialog's operation button
  std::string file;                    // the file chosen in a file dialog ("" cancels)
  uint64_t clear_rows = 0;             // Clear Configuration: the list's rows chosen, one bit each
  std::vector<std::string> texts;      // every box's text, in order
  std::vector<std::string> dialogs;    // every dialog's object name, in order
};

class HostWalk : public hostwizard::WizardWindow {
protected:
  // pci0 with firmware 6.00 in place of 7.00: the older Logical Drives
  // page, Expand Array in mode 3, assisted and automatic Expand Array kept
  // in modes 7 and 10 at Apply, Clear without its dialog.
  virtual bool OlderFirmware() const { return false; }
  std::string Scenario() override;
  void BeforeView() override { NoAssistantOffer(); }
  void SetUp() override;
  void TearDown() override;

  // Runs steps from the program as SetUp left it; the broken promises,
  // each with the step that broke it ("" when none).
  std::string Walk(const walk::StepList &steps);

  // The step's actions; each does nothing when the program does not offer it now.
  void Do(const walk::Step &step);
  void OpenWizard(int method_button, int way_button, uint64_t arg);
  void DragFree(uint64_t arg);
  void DragOut(uint64_t arg);
  void PickArray(uint64_t arg);
  void MakeSpare(uint64_t arg);
  void PressOnCurrentPage(int id);
  void ChooseLevel(QComboBox *combo, uint64_t arg);
  void TypeSize(QLineEdit *field, uint64_t arg);
  void RowLevel(uint64_t arg);
  void RowSize(uint64_t arg);
  void DeleteDrive(uint64_t arg);
  void Apply(uint64_t arg);
  void Clear(uint64_t arg);
  void Save();
  void Open(uint64_t arg);
  void RaiseEvent(const std::vector<std::string> &simctl);
  void Scan();
  void OtherAdds(uint64_t arg);
  void OtherDeletes(uint64_t arg);
  void OtherSpare(uint64_t arg);
  void Inject(int sub_opcode, uint64_t arg); // sub_opcode -1: a write the argument chooses
  void FolderTrouble(walk::DataFolderTrouble::Kind kind);

  // Holds the write promise around a write the user confirmed.
  void CheckWrite(const char *what, const walk::Holding &before, const walk::Plan &plan, size_t boxes_before,
                  uint64_t journal_mark);
  walk::Outcome Said(size_t boxes_before, uint64_t journal_mark);
  // Whether the controller took a new configuration since the mark.
  bool WroteNewConfiguration(uint64_t journal_mark);
  static std::map<int, std::vector<walk::Address>> ArraysShown(host::CRaidSheet &sheet, const walk::Holding &held);
  walk::Holding Pci0();
  size_t EventRows();
  int64_t LastEventSequence(); // of the newest row of the program's event log, -1 none
  QAbstractButton *Shown(QWidget *window, int id);
  template <class W> W *Usable(int id) {
    W *w = Sheet() ? Find<W>(Sheet()->currentPage(), id) : nullptr;
    return w && w->isVisible() && w->isEnabled() ? w : nullptr;
  }
  // After a write step: the data folder given back.
  void EndFolderTrouble() { folder_trouble.End(); }

  WalkingUser user;
  std::unique_ptr<evtest::ProgramGroup> kivevent;
  std::unique_ptr<host::CServerConnection> other;
  walk::DataFolderTrouble folder_trouble; // until the next Apply, Open or Clear
  // What the walk has learned so far.
  walk::Holding read;                 // pci0 when the wizard opened
  std::set<walk::Address> chosen_spares; // hot spares the user dragged into arrays
  bool spares_touched = false;
  std::string saved;                  // the last .kcf saved
  walk::Holding saved_holding;
  bool failed_once = false;           // a drive failed in this walk already
  bool failed_since_read = false;     // ... since the program read the controller
  walk::Outcome last_apply;
  bool anything_since_apply = true;
  size_t step_index = 0;
  std::string broken;
};

} // namespace hostinterference
