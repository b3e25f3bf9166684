#include "tests/clients/san_interference_tests/san_walk.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <set>

#include "clients/san/engine/config_engine.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/files/config_file_commands.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/drive_windows.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/expansion_method_dlg.h"
#include "clients/san/wizard/log_drv_conf.h"
#include "clients/san/wizard/log_drv_conf_rnd.h"
#include "clients/san/wizard/raid_sheet.h"
#include "tests/clients/support/user_path.h"
#include "tests/support/data_folder_trouble.h"

namespace saninterference {

namespace {

using san::WizardPage;
using namespace std::chrono_literals;

// The step kinds, in the table's order.
enum Kind : size_t {
  // The wizard opened by its methods.
  kAutoNew,
  kAutoAdd,
  kAssistNew,
  kAssistAdd,
  kCustomNew,
  kCustomEdit,
  kCustomAdd,
  kExpandAdd, // online expansion: a logical drive added in the grown array
  kExpandLd,  // online expansion: the logical drive grows
  // The pages.
  kDragDrive,
  kDragOut,
  kAddArray,
  kToggleSpare,
  kClearAll,
  kLdAdd,
  kLdDelete,
  kWriteCache,
  kNext,
  kBack,
  kApply,
  kCancel,
  // The File menu.
  kClearConfig,
  kSaveConfig,
  kOpenConfig,
  // What else happens.
  kRescan,
  kEventInfo,
  kDriveFail,
  kOtherAdd,
  kOtherDelete,
  kOtherSpare,
  kInject,
  kResetRefused,
  kResetBusy,
  kFolderFull,
  kFolderLocked,
};

// An informational event of the controller (a battery's recondition).
constexpr uint32_t kInfoEvent = 0x1A0;
constexpr uint32_t kDriveDeadEvent = 12, kDriveGoneEvent = 14, kRebuildDoneEvent = 7;
// Configuration commands a commit sends (new-interface sub-opcodes and
// older-interface opcodes) and the refusals they get.
constexpr uint8_t kNewInterfaceWrites[] = {0xca, 0xc0, 0xc4, 0xc1, 0xcf, 0xd4, 0xc6, 0xd1};
constexpr uint8_t kOldInterfaceWrites[] = {6, 79, 96, 88, 42};
constexpr int kRefusals[] = {0x8106, 0x8104, 0x8109};
// Every status the walk injects (the reset's refusal besides).
const std::set<uint16_t> kInjected = {0x8106, 0x8104, 0x8109, 0x8140};
constexpr uint8_t kResetSubOpcode = 0x90, kOldResetOpcode = 87;
// One reset tries ten times a pass, three passes.
constexpr int kResetTriesPerPass = 10, kResetPasses = 3;
// The event of an interference step reaches the program within this.
constexpr auto kEventArrival = 40s;

// A configuration command as the journal has it: a new-interface
// pass-through (CDB 0x22) or an older-interface command (CDB 0x20) of the
// kinds a commit sends, the reset among them.
bool IsConfigurationWrite(const ki::JournalEntry &e) {
  if (e.kind != "cdb" || e.bytes.size() < 3) return false;
  const uint8_t code = e.bytes[2];
  if (e.bytes[0] == 0x22)
    return code == kResetSubOpcode ||
           std::find(std::begin(kNewInterfaceWrites), std::end(kNewInterfaceWrites), code) != std::end(kNewInterfaceWrites);
  if (e.bytes[0] == 0x20)
    return code == kOldResetOpcode ||
           std::find(std::begin(kOldInterfaceWrites), std::end(kOldInterfaceWrites), code) != std::end(kOldInterfaceWrites);
  return false;
}

// Byte n of a step's argument: each choice a step makes reads a byte of
// its own (which drive, which answer, how many), so "inject#1000101"
// reads code 1, status 1, skip 0, count 1 + 1.
unsigned Byte(uint64_t arg, int n) { return unsigned(arg >> (8 * n)) & 0xFF; }

bool Usable(const QWidget *w) { return w && w->isVisible() && w->isEnabled(); }

QAbstractButton *Button(QWidget &window, const QString &text) {
  QAbstractButton *b = clienttest::FindButton(window, text);
  return Usable(b) ? b : nullptr;
}
QAbstractButton *ButtonId(QWidget &window, int id) {
  auto *b = window.findChild<QAbstractButton *>(QString("idc%1").arg(id));
  return Usable(b) ? b : nullptr;
}
bool PressIf(QAbstractButton *b) { return b && clienttest::Press(*b); }

san::CRaidSheet *Sheet() {
  san::CRaidSheet *sheet = san::OpenWizard();
  return sheet && sheet->isVisible() ? sheet : nullptr;
}
QWidget *ActivePage() {
  san::CRaidSheet *sheet = Sheet();
  return sheet ? sheet->currentPage() : nullptr;
}
bool Showing(WizardPage page) {
  san::CRaidSheet *sheet = Sheet();
  return sheet && sheet->Active() == page;
}

// The page in front after Next or Back pressed towards it, as a user goes
// to a page of the wizard's mode; false when the mode has no such page or
// a page keeps the user.
bool GoTo(WizardPage page) {
  for (int hop = 0; hop < 4; ++hop) {
    san::CRaidSheet *sheet = Sheet();
    if (!sheet) return false;
    if (sheet->Active() == page) return true;
    const std::vector<WizardPage> &shown = sheet->Shown();
    const auto at = std::find(shown.begin(), shown.end(), page), now = std::find(shown.begin(), shown.end(), sheet->Active());
    if (at == shown.end() || now == shown.end()) return false;
    if (!PressIf(ButtonId(*sheet->currentPage(), at > now ? 383 : 392))) return false;
  }
  return Showing(page);
}
bool GoToLogicalDrives() {
  san::CRaidSheet *sheet = Sheet();
  if (!sheet) return false;
  const std::vector<WizardPage> &shown = sheet->Shown();
  const bool rnd = std::find(shown.begin(), shown.end(), WizardPage::kLogDrvConfRnd) != shown.end();
  return GoTo(rnd ? WizardPage::kLogDrvConfRnd : WizardPage::kLogDrvConf);
}

ki::Address AddressOf(uint8_t channel, uint8_t target) { return {channel, target, 0}; }

// A logical drive's layout as the controller keeps it.
struct Layout {
  int raid = 0;
  std::vector<ki::Address> members;
  std::vector<std::pair<uint32_t, uint32_t>> extents; // start, size
  bool operator==(const Layout &) const = default;
};
Layout LayoutOf(const san::ConfigLogicalDrive &d) {
  Layout l;
  l.raid = d.raid & 0x7F;
  const int arms = std::min<int>(d.arm_count, san::kMaxArms);
  const int spans = std::min<int>(d.arms[0].extent_count, san::kMaxExtents);
  for (int s = 0; s < spans; ++s)
    for (int a = 0; a < arms; ++a) {
      const san::ModelExtent &e = d.arms[a].extents[s];
      l.members.push_back(AddressOf(e.channel, e.target));
      l.extents.emplace_back(e.start, e.size);
    }
  return l;
}

// The planned drives are the holding's drives (RAID and members), no more.
bool SameDrives(const std::vector<ki::PlannedDrive> &planned, const ki::Holding &h) {
  auto key = [](int raid, std::vector<ki::Address> members) {
    std::sort(members.begin(), members.end());
    return std::make_pair(raid & 0x7F, members);
  };
  std::vector<std::pair<int, std::vector<ki::Address>>> a, b;
  for (const ki::PlannedDrive &p : planned) a.push_back(key(p.raid, p.members));
  for (const ki::LogicalDrive &d : h.drives) b.push_back(key(d.raid, d.members));
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

std::string PlanText(const ki::Plan &plan) {
  std::string text = plan.clears ? "new configuration" : "changes";
  for (int n : plan.deleted) text += ", delete LD" + std::to_string(n);
  for (int n : plan.changed) text += ", change LD" + std::to_string(n);
  for (const ki::PlannedDrive &d : plan.added) {
    text += ", add raid " + std::to_string(d.raid) + " [";
    for (const ki::Address &a : d.members) text += " " + ki::AddressText(a);
    text += " ]";
  }
  if (plan.changes_spares) text += ", spares changed";
  if (plan.may_leave_as_is) text += " (as held)";
  return text;
}

bool IsNewMode(int mode) {
  return mode == san::kWizardNew || mode == san::kWizardAssistedNew || mode == san::kWizardAutoNew ||
         mode == san::kWizardOpenConfiguration;
}
bool IsManualMode(int mode) {
  return mode == san::kWizardNew || mode == san::kWizardEdit || mode == san::kWizardAdd ||
         mode == san::kWizardAddLogicalDrive || mode == san::kWizardCapacityExpansion;
}

// Boxes that tell nothing of the outcome: the questions the user answered,
// notices given before or while the write goes on.
bool TellsNoOutcome(const plat::BoxRequest &box) {
  if (box.buttons != plat::BoxButtons::Ok && box.buttons != plat::BoxButtons::OkCancel) return true;
  static const char *const notices[] = {"Initiating controller system reset.", "Scan devices completed",
                                        san::kGroupZeroAloneNotice, "NOTE: This operation may take",
                                        "has detected drives of different sizes"};
  return std::any_of(std::begin(notices), std::end(notices),
                     [&](const char *n) { return box.text.find(n) != std::string::npos; });
}

bool StartsWith(const std::string &text, const char *start) { return text.rfind(start, 0) == 0; }
bool Holds(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// What the program's last box says of the controller. False when the box
// is none the walk knows (the caller reports it).
bool Classify(const std::string &box, bool confirmed, ki::Told &told) {
  if (box.empty()) {
    told = confirmed ? ki::Told::kWritten : ki::Told::kNothing;
    return true;
  }
  if (StartsWith(box, "Expand Array: no drive has been added")) told = ki::Told::kNothing;
  else if (Holds(box, "could not be written back")) told = ki::Told::kMayHoldNothing;
  else if (Holds(box, "has been written back") || Holds(box, "could not be saved to a file, so nothing was written"))
    told = ki::Told::kNothingChanged;
  else if (Holds(box, "has changed since")) told = ki::Told::kChangedByOther;
  else if (StartsWith(box, "Error in creating the new configuration") || StartsWith(box, "LUN Map write failure") ||
           StartsWith(box, "Error returned by firmware") || StartsWith(box, "Error returned by the server") ||
           StartsWith(box, "Communication error") || StartsWith(box, "Command mismatch") ||
           StartsWith(box, "Expand Array: ") || StartsWith(box, "Error code : "))
    told = ki::Told::kNothingChanged;
  else if (StartsWith(box, "The controller reset has failed") ||
           StartsWith(box, "The configuration has been written to the controller, but the controller reset"))
    told = ki::Told::kWritten;
  else if (StartsWith(box, "A drive on the current controller has failed") || StartsWith(box, "Incompatible file") ||
           StartsWith(box, "At least 1 host port does not have a LUN 0 mapped") ||
           StartsWith(box, "At least 1 Logical Drive is not mapped to a controller") ||
           StartsWith(box, "Could not open this file") || StartsWith(box, "Could not write this file"))
    told = ki::Told::kNothing;
  else return false;
  return true;
}

// The file a box names as the copy of what the controller held: the
// first word that ends in ".ucf".
std::string CopyNamedIn(const std::string &box) {
  const size_t dot = box.find(".ucf");
  if (dot == std::string::npos) return "";
  const size_t blank = box.find_last_of(" \n\"", dot);
  const size_t start = blank == std::string::npos ? 0 : blank + 1;
  return box.substr(start, dot + 4 - start);
}

class Walker {
public:
  Walker(World &world, std::string &trace) : w_(world), trace_(trace) {}


  // One step; what it broke.
  std::vector<std::string> Step(const ki::Step &step);

private:
  struct Done {
    bool acted = false;  // the step did something (not skipped)
    bool commit = false; // an Apply, Open or Clear: the promise is checked
  };
  Done Drive(size_t kind, uint64_t arg);

  // ---- user steps ----
  Done OpenWizard(int method_id, int choice_id, int expansion_choice);
  Done DragDrive(uint64_t arg);
  Done DragOut(uint64_t arg);
  Done ToggleSpare(uint64_t arg);
  Done LdAdd(uint64_t arg);
  Done LdDelete(uint64_t arg);
  Done WriteCache(uint64_t arg);
  Done Next(uint64_t arg);
  Done Apply(uint64_t arg);
  Done MenuCommit(uint32_t command, ki::Plan plan);
  Done Save();
  Done Open(uint64_t arg);
  // ---- interference ----
  Done Event(uint64_t arg);
  Done DriveFail(uint64_t arg);
  Done OtherAdd(uint64_t arg);
  Done OtherDelete(uint64_t arg);
  Done OtherSpare(uint64_t arg);
  Done Inject(uint64_t arg);
  Done ResetRefusal(bool busy, uint64_t arg);
  Done Folder(ki::DataFolderTrouble::Kind kind) {
    // The program's data folder is given back before the world ends.
    return {folder_.Begin(kind, w_.DataFolder())};
  }

  // The plan the wizard's pages made, as the user confirms it.
  ki::Plan WizardPlan();
  bool Command(uint32_t id);
  std::vector<ki::Address> FreeDisks(const ki::Holding &h);
  void Settle();

  World &w_;
  std::string &trace_;
  ki::Holding read_;       // what the program read when the wizard opened
  ki::Holding before_;     // the step's
  ki::Plan plan_;          // the plan confirmed in the step
  const ki::Holding *opened_ = nullptr; // what the file opened in the step was saved from
  std::set<ki::Address> removed_spares_; // spares the user turned back into unused drives
  // What the user did on the pages since the wizard opened: the walk's own
  // record, not the program's (which may carry another session's).
  struct Session {
    std::set<int> deleted;                // the controller's logical drives deleted
    std::set<ki::Address> spares_toggled; // spares the user pressed Remove Spare on
  } session_;
  std::vector<std::pair<std::string, ki::Holding>> saved_; // the configuration files saved
  ki::Outcome last_commit_;
  bool between_ = true; // something happened since the last commit
  // The data folder fails the program's files until the next commit.
  ki::DataFolderTrouble folder_;
  int busy_answer_ = plat::IDNO;
};

const std::vector<ki::StepKind> kTable = {
    {"auto-new", 3},
    {"auto-add", 2},
    {"assist-new", 2},
    {"assist-add", 2},
    {"custom-new", 2},
    {"custom-edit", 3},
    {"custom-add", 2},
    {"expand-add", 2},
    {"expand-ld", 2},
    {"drag-drive", 4},
    {"drag-out", 2},
    {"add-array", 2},
    {"toggle-spare", 3},
    {"clear-all", 1},
    {"ld-add", 4},
    {"ld-delete", 3},
    {"write-cache", 2},
    {"next", 4},
    {"back", 2},
    {"apply", 7},
    {"cancel", 2},
    {"clear-config", 1},
    {"save-config", 2},
    {"open-config", 2},
    {"rescan", 2, true},
    {"event-info", 1, true},
    {"drive-fail", 1, true},
    {"other-add", 1, true},
    {"other-delete", 1, true},
    {"other-spare", 1, true},
    {"inject", 4, true},
    {"reset-refused", 1, true},
    {"reset-busy", 1, true},
    {"folder-full", 1, true},
    {"folder-locked", 1, true},
};

std::vector<std::string> Walker::Step(const ki::Step &step) {
  const size_t kind = step.kind;
  before_ = w_.Holding();
  const uint64_t mark = w_.JournalMark();
  const size_t boxes = w_.answers.BoxCount();
  w_.answers.confirmed = false;
  w_.answers.edit_warned = false;
  w_.answers.word = "YES";
  w_.answers.busy_retry = busy_answer_;
  plan_ = {};
  removed_spares_.clear();
  const Done done = Drive(kind, step.arg);
  World::PumpGone([] { return true; });
  const ki::Holding after = w_.Holding();
  trace_ += kTable[kind].name + (done.acted ? "" : " (nothing to do)");
  if (san::CRaidSheet *sheet = Sheet()) trace_ += std::string(" [") + san::WizardPageClass(sheet->Active()) + "]";
  {
    const std::vector<Answers::Shown> all = w_.answers.Boxes();
    for (size_t i = boxes; i < all.size(); ++i) trace_ += "\n    box: " + all[i].box.text;
  }
  trace_ += "\n";
  if (!done.acted) return {};

  std::vector<std::string> broke;
  // A refusal the controller gave on its own: the program sent what it
  // cannot take.
  ki::Outcome outcome;
  const std::vector<ki::JournalEntry> sent = w_.JournalSince(mark);
  for (const ki::JournalEntry &e : sent)
    if (e.status != 0 && (IsConfigurationWrite(e) || !e.why.empty())) {
      char line[96];
      std::snprintf(line, sizeof line, "    refused: %02x %02x %02x -> %04x\n", e.bytes[0], e.bytes[1], e.bytes[2],
                    unsigned(e.ControllerStatus()));
      trace_ += line;
    }
  outcome.refused = ki::UnexplainedRefusals(sent, IsConfigurationWrite, kInjected);
  const bool program_step = !kTable[kind].interference || kind == kRescan;
  if (!program_step) {
    between_ = true;
    return {};
  }
  std::string box;
  const std::vector<Answers::Shown> shown = w_.answers.Boxes();
  for (size_t i = boxes; i < shown.size(); ++i)
    if (shown[i].ui_thread && !TellsNoOutcome(shown[i].box)) box = shown[i].box.text;
  outcome.box = box;
  outcome.wizard_open = Sheet() != nullptr;
  if (!done.commit) {
    between_ = true;
    if (!after.SameConfiguration(before_))
      broke.push_back("a step that writes nothing changed the controller:\n" + ki::Difference(before_, after));
    for (const ki::JournalEntry &e : outcome.refused) broke.push_back("the controller refused a command: " + e.why);
    return broke;
  }
  if (w_.answers.confirmed) trace_ += "    plan: " + PlanText(plan_) + "\n";
  trace_ += "    held after: " + ki::Describe(after) + "\n";
  if (!Classify(box, w_.answers.confirmed, outcome.told)) {
    broke.push_back("a box the walk does not know: \"" + box + "\"");
    return broke;
  }
  outcome.saved_copy = CopyNamedIn(box);
  if (!outcome.saved_copy.empty() && outcome.saved_copy[0] != '/')
    outcome.saved_copy = w_.DataFolder() + "/" + outcome.saved_copy;
  ki::Moment moment{read_, before_, after};
  broke = ki::Violations(moment, plan_, outcome);
  // A written change keeps every hot spare it does not use, unless the
  // user removed it.
  if (outcome.told == ki::Told::kWritten && !plan_.clears)
    for (const ki::Address &a : before_.spares)
      if (!after.IsSpare(a) && !after.DriveWithMember(a) && !removed_spares_.count(a))
        broke.push_back("hot spare " + ki::AddressText(a) + " lost, which the user did not remove");
  // An opened file writes its own drives and nothing else.
  if (opened_ && outcome.told == ki::Told::kWritten)
    for (const ki::LogicalDrive &d : after.drives)
      if (!opened_->Drive(d.number) || !opened_->Drive(d.number)->SameConfiguration(d))
        broke.push_back("LD" + std::to_string(d.number) + " is not the file's");
  opened_ = nullptr;
  // A refusal the walk injected that came again is interference between.
  const bool injected = std::any_of(sent.begin(), sent.end(), [](const ki::JournalEntry &e) {
    return e.status != 0 && kInjected.count(e.ControllerStatus());
  });
  if (const std::string again = ki::RepeatedBox(last_commit_, outcome, between_ || injected); !again.empty())
    broke.push_back(again);
  last_commit_ = outcome;
  between_ = false;
  // A wizard left open read the controller again.
  if (outcome.wizard_open) read_ = after;
  folder_.End();
  if (!broke.empty()) broke.push_back("held before: " + ki::Describe(before_) + "\nheld after: " + ki::Describe(after));
  return broke;
}

Walker::Done Walker::Drive(size_t kind, uint64_t arg) {
  switch (Kind(kind)) {
  case kAutoNew: return OpenWizard(387, 385, 0);
  case kAutoAdd: return OpenWizard(387, 570, 0);
  case kAssistNew: return OpenWizard(386, 385, 0);
  case kAssistAdd: return OpenWizard(386, 570, 0);
  case kCustomNew: return OpenWizard(397, 385, 0);
  case kCustomEdit: return OpenWizard(397, 1842, 0);
  case kCustomAdd: return OpenWizard(397, 570, 0);
  case kExpandAdd: return OpenWizard(397, 571, 1);
  case kExpandLd: return OpenWizard(397, 571, 2);
  case kDragDrive: return DragDrive(arg);
  case kDragOut: return DragOut(arg);
  case kAddArray: return {GoTo(WizardPage::kDrvGroup) && PressIf(Button(*ActivePage(), "Add Array"))};
  case kToggleSpare: return ToggleSpare(arg);
  case kClearAll: {
    QWidget *page = ActivePage();
    return {page && PressIf(Button(*page, "Clear All"))};
  }
  case kLdAdd: return LdAdd(arg);
  case kLdDelete: return LdDelete(arg);
  case kWriteCache: return WriteCache(arg);
  case kNext: return Next(arg);
  case kBack: {
    QWidget *page = ActivePage();
    return {page && PressIf(ButtonId(*page, 392))};
  }
  case kApply: return Apply(arg);
  case kCancel: {
    QWidget *page = ActivePage();
    const bool acted = page && PressIf(ButtonId(*page, 2));
    World::PumpGone([] { return san::OpenWizard() == nullptr; });
    return {acted};
  }
  case kClearConfig: {
    ki::Plan plan;
    plan.clears = true;
    return MenuCommit(san::cmd::kClearConfiguration, plan);
  }
  case kSaveConfig: return Save();
  case kOpenConfig: return Open(arg);
  case kRescan: return {Command(san::cmd::kScanDevices)};
  case kEventInfo: return Event(arg);
  case kDriveFail: return DriveFail(arg);
  case kOtherAdd: return OtherAdd(arg);
  case kOtherDelete: return OtherDelete(arg);
  case kOtherSpare: return OtherSpare(arg);
  case kInject: return Inject(arg);
  case kResetRefused: return ResetRefusal(false, arg);
  case kResetBusy: return ResetRefusal(true, arg);
  case kFolderFull: return Folder(ki::DataFolderTrouble::Kind::kFull);
  case kFolderLocked: return Folder(ki::DataFolderTrouble::Kind::kNoNewFile);
  }
  return {};
}

bool Walker::Command(uint32_t id) {
  if (!clienttest::MenuItemEnabled(w_.Frame(), id)) return false;
  return clienttest::ChooseMenuItem(w_.Frame(), id);
}

// ---- The wizard ----

Walker::Done Walker::OpenWizard(int method_id, int choice_id, int expansion_choice) {
  // A wizard still open is cancelled first.
  if (QWidget *page = ActivePage()) {
    PressIf(ButtonId(*page, 2));
    World::PumpGone([] { return san::OpenWizard() == nullptr; });
  }
  if (Sheet() || !Command(san::cmd::kConfigurationWizard)) return {};
  if (!World::Pump([] { return Sheet() != nullptr; })) return {};
  read_ = before_;
  session_ = {};
  w_.answers.method = [choice_id](QDialog &d) {
    if (!PressIf(ButtonId(d, choice_id))) PressIf(ButtonId(d, 2));
  };
  w_.answers.expansion = [expansion_choice](QDialog &d) {
    auto &dialog = static_cast<san::CExpansionMethodDlg &>(d);
    QAbstractButton *b = expansion_choice == 1 ? dialog.add_button : dialog.expand_button;
    if (!PressIf(Usable(b) ? b : nullptr)) PressIf(ButtonId(d, 2));
  };
  PressIf(ButtonId(*ActivePage(), method_id));
  w_.answers.method = nullptr;
  w_.answers.expansion = nullptr;
  return {true};
}

Walker::Done Walker::DragDrive(uint64_t arg) {
  if (!GoTo(WizardPage::kDrvGroup)) return {};
  auto &page = *static_cast<san::CDrvGroup *>(Sheet()->Page(WizardPage::kDrvGroup));
  san::DiskArraysLogic &l = page.Logic();
  const int unused = int(l.unused.items.size());
  const int visible = std::min(l.arrays.Count() - l.arrays.top, l.arrays.ArraysVisible());
  if (unused == 0 || visible <= 0) return {};
  int x = 0, y = 0;
  if (!l.unused.ItemOrigin(int(Byte(arg, 0) % unused), x, y)) return {};
  const int row = int(Byte(arg, 1) % visible);
  const QPoint from = page.unusedWnd->mapTo(&page, QPoint(x + 5, y + 5));
  const QPoint to = page.arrayWnd->mapTo(&page, QPoint(page.arrayWnd->width() - 30, row * l.arrays.RowHeight() + 15));
  clienttest::Drag(page, from, to);
  return {true};
}

Walker::Done Walker::DragOut(uint64_t arg) {
  if (!GoTo(WizardPage::kDrvGroup)) return {};
  auto &page = *static_cast<san::CDrvGroup *>(Sheet()->Page(WizardPage::kDrvGroup));
  san::DiskArraysLogic &l = page.Logic();
  const int visible = std::min(l.arrays.Count() - l.arrays.top, l.arrays.ArraysVisible());
  if (visible <= 0) return {};
  const int row = int(Byte(arg, 0) % visible);
  const san::CArrayItem &array = l.arrays.arrays[size_t(l.arrays.top + row)];
  if (array.member_count == 0) return {};
  const int member = int(Byte(arg, 1) % array.member_count);
  const QPoint at(san::DiskArrayList::kLabelWidth + (member % 8) * san::DiskArrayList::kCellWidth + 8,
                  row * l.arrays.RowHeight() + (member / 8) * san::DiskArrayList::kLineHeight + 8);
  const QPoint from = page.arrayWnd->mapTo(&page, at);
  const QPoint to = page.unusedWnd->mapTo(&page, QPoint(10, 10));
  clienttest::Drag(page, from, to);
  return {true};
}

Walker::Done Walker::ToggleSpare(uint64_t arg) {
  if (!GoTo(WizardPage::kDrvGroup)) return {};
  auto &page = *static_cast<san::CDrvGroup *>(Sheet()->Page(WizardPage::kDrvGroup));
  san::DiskArraysLogic &l = page.Logic();
  const int unused = int(l.unused.items.size());
  if (unused == 0) return {};
  int x = 0, y = 0;
  const int index = int(Byte(arg, 0) % unused);
  if (!l.unused.ItemOrigin(index, x, y)) return {};
  const san::CDiskItem item = l.unused.items[size_t(index)];
  clienttest::Click(page, page.unusedWnd->mapTo(&page, QPoint(x + 5, y + 5)));
  QAbstractButton *toggle = Button(page, "Make Spare");
  if (!toggle) toggle = Button(page, "Remove Spare");
  const bool pressed = PressIf(toggle);
  if (pressed && item.display_kind == san::kKindHotSpare) session_.spares_toggled.insert(AddressOf(item.channel, item.target));
  return {pressed};
}

Walker::Done Walker::LdAdd(uint64_t arg) {
  if (!GoToLogicalDrives()) return {};
  QWidget *page = ActivePage();
  if (Showing(WizardPage::kLogDrvConfRnd)) {
    auto &rnd = *static_cast<san::CLogDrvConfRnd *>(page);
    std::vector<int> free_rows;
    for (int r = 0; r < 8; ++r)
      if (const auto v = rnd.Logic().Row(r); v.shown && !v.drive) free_rows.push_back(r);
    if (free_rows.empty()) return {};
    const int r = free_rows[Byte(arg, 0) % free_rows.size()];
    if (!rnd.Logic().Row(r).selected) clienttest::Click(*rnd.rows[size_t(r)].button, {5, 5});
  } else if (!Showing(WizardPage::kLogDrvConf)) {
    return {};
  }
  auto *raid = page->findChild<QComboBox *>("idc520");
  if (Usable(raid) && raid->count() > 0) clienttest::ChooseComboItem(*raid, int(Byte(arg, 1) % unsigned(raid->count())));
  auto *physical = page->findChild<QLineEdit *>("idc87");
  if (Usable(physical) && !physical->isReadOnly()) {
    const uint64_t free_mb = physical->text().toULongLong();
    const uint64_t percent = 20 + Byte(arg, 2) % 81;
    clienttest::TypeInto(*physical, QString::number(std::max<uint64_t>(1, free_mb * percent / 100)));
  }
  return {PressIf(ButtonId(*page, 1570))};
}

Walker::Done Walker::LdDelete(uint64_t arg) {
  if (!GoToLogicalDrives()) return {};
  QWidget *page = ActivePage();
  int number = -1;
  if (Showing(WizardPage::kLogDrvConfRnd)) {
    auto &rnd = *static_cast<san::CLogDrvConfRnd *>(page);
    std::vector<int> drive_rows;
    for (int r = 0; r < 8; ++r)
      if (const auto v = rnd.Logic().Row(r); v.shown && v.drive) drive_rows.push_back(r);
    if (drive_rows.empty()) return {};
    const int r = drive_rows[Byte(arg, 0) % drive_rows.size()];
    if (!rnd.Logic().Row(r).selected) clienttest::Click(*rnd.rows[size_t(r)].button, {5, 5});
    number = int(rnd.Logic().Row(r).number);
  } else if (!Showing(WizardPage::kLogDrvConf)) {
    return {};
  } else {
    // Delete Drive takes the plan's last drive, which the last row shows.
    auto &conf = *static_cast<san::CLogDrvConf *>(page);
    for (auto &row : conf.rows)
      if (row.number && row.number->isVisible()) number = row.number->text().toInt();
  }
  const bool pressed = PressIf(ButtonId(*page, 1662));
  if (pressed && number >= 0) session_.deleted.insert(number);
  return {pressed};
}

Walker::Done Walker::WriteCache(uint64_t arg) {
  if (!GoToLogicalDrives()) return {};
  QWidget *page = ActivePage();
  std::vector<QCheckBox *> boxes;
  if (Showing(WizardPage::kLogDrvConfRnd)) {
    for (auto &row : static_cast<san::CLogDrvConfRnd *>(page)->rows)
      if (Usable(row.write_cache)) boxes.push_back(row.write_cache);
  } else if (Showing(WizardPage::kLogDrvConf)) {
    for (auto &row : static_cast<san::CLogDrvConf *>(page)->rows)
      if (Usable(row.write_cache)) boxes.push_back(row.write_cache);
  }
  if (boxes.empty()) return {};
  return {clienttest::Press(*boxes[Byte(arg, 0) % boxes.size()])};
}

Walker::Done Walker::Next(uint64_t arg) {
  QWidget *page = ActivePage();
  if (!page) return {};
  // On the assisted questions the user may pick another answer first.
  if (Byte(arg, 0) % 4 == 1) {
    std::vector<QRadioButton *> answers;
    for (QRadioButton *r : page->findChildren<QRadioButton *>())
      if (Usable(r) && !r->isChecked()) answers.push_back(r);
    if (!answers.empty()) clienttest::Press(*answers[Byte(arg, 1) % answers.size()]);
  }
  return {PressIf(ButtonId(*page, 383))};
}

// The user finishes: onward to the page whose Apply commits, the LUNs
// mapped in turn where none are, and Apply.
Walker::Done Walker::Apply(uint64_t arg) {
  for (int hop = 0; hop < 6; ++hop) {
    QWidget *page = ActivePage();
    if (!page) return {};
    QAbstractButton *apply = Showing(WizardPage::kFinish) ? ButtonId(*page, 420) : Button(*page, "Apply");
    if (apply) {
      // Now and then the LUNs are left as they are, or the typed word is not YES.
      if (Byte(arg, 0) % 8 != 7) PressIf(Button(*page, "Set Sequential"));
      if (Byte(arg, 1) % 8 == 7) w_.answers.word = "no";
      w_.answers.on_confirm = [this] { plan_ = WizardPlan(); };
      clienttest::Press(*apply);
      w_.answers.on_confirm = nullptr;
      World::PumpGone([] { return true; });
      return {true, true};
    }
    if (!PressIf(ButtonId(*page, 383))) return {};
  }
  return {};
}

ki::Plan Walker::WizardPlan() {
  san::ConfigEngine &e = w_.App().Engine();
  const san::WizardState &wizard = e.Wizard();
  const int mode = wizard.wizard_mode;
  const san::ConfigModel &work = e.WorkingModel(), &saved = e.SavedModel();
  ki::Plan plan;
  // An edit that keeps none of the controller's drives writes the whole
  // configuration anew, once the user agreed that changes to existing
  // drives lose it.
  plan.clears = IsNewMode(mode) ||
                (mode == san::kWizardEdit && wizard.ExistingLogicalDriveCount == 0 && w_.answers.edit_warned);
  plan.deleted = session_.deleted;
  // The spares the plan holds: the pages' list and the proposal's marks.
  std::set<ki::Address> spares;
  const int targets = std::max<int>(1, e.Limits().targets_per_channel);
  auto spare = [&](int device) { spares.insert(AddressOf(uint8_t(device / targets), uint8_t(device % targets))); };
  for (int i = 0; i < std::min<int>(e.Spares().count, san::kMaxSpares); ++i) spare(e.Spares().devices[i]);
  for (int d = 0; d < san::kMaxDevices; ++d)
    if (e.Devices().records[size_t(d)].present && e.Devices().usage[size_t(d)] == san::kDeviceStandby) spare(d);
  plan.changes_spares = !wizard.RemovedSpares.empty() ||
                        std::any_of(spares.begin(), spares.end(), [&](const ki::Address &a) { return !before_.IsSpare(a); });
  std::map<int, Layout> was;
  for (int d = 0; d < std::min<int>(saved.logical_drive_count, san::kMaxModelLogicalDrives); ++d)
    was[saved.logical_drives[d].number] = LayoutOf(saved.logical_drives[d]);
  const bool manual = IsManualMode(mode);
  for (int d = 0; d < std::min<int>(work.logical_drive_count, san::kMaxModelLogicalDrives); ++d) {
    const Layout now = LayoutOf(work.logical_drives[d]);
    const auto old = was.find(work.logical_drives[d].number);
    // A new configuration writes every drive; a change, what differs.
    if (!plan.clears && old != was.end() && old->second == now) continue;
    if (!plan.clears && old != was.end()) plan.changed.insert(old->first);
    plan.added.push_back({now.raid, now.members});
    if (manual)
      for (const ki::Address &a : now.members) plan.chosen_spares.insert(a);
  }
  // Hot spares the user turned back into unused drives on the Disk Arrays page.
  removed_spares_.clear();
  if (manual && std::find(Sheet()->Shown().begin(), Sheet()->Shown().end(), WizardPage::kDrvGroup) != Sheet()->Shown().end()) {
    const auto &unused = static_cast<san::CDrvGroup *>(Sheet()->Page(WizardPage::kDrvGroup))->Logic().unused.items;
    for (const san::CDiskItem &item : unused)
      if (item.display_kind == san::kKindUnconfigured && session_.spares_toggled.count(AddressOf(item.channel, item.target)))
        removed_spares_.insert(AddressOf(item.channel, item.target));
  }
  if (mode == san::kWizardAddLogicalDrive || mode == san::kWizardCapacityExpansion) {
    // The grown array: every logical drive on it changes, the drives the
    // user put into it (spares among them) are its new members.
    auto &page = *static_cast<san::CDrvGroup *>(Sheet()->Page(WizardPage::kDrvGroup));
    const san::ExpandArrayInfo &x = wizard.expand;
    std::set<ki::Address> grown;
    if (x.chosen_array < page.Logic().arrays.Count()) {
      const san::CArrayItem &array = page.Logic().arrays.arrays[x.chosen_array];
      for (uint32_t m = 0; m < array.member_count; ++m)
        grown.insert(AddressOf(array.members[m].channel, array.members[m].target));
    }
    for (const ki::LogicalDrive &d : before_.drives)
      if (std::any_of(d.members.begin(), d.members.end(), [&](const ki::Address &a) { return grown.count(a); })) {
        plan.changed.insert(d.number);
        plan.grown_within[d.number] = std::vector<ki::Address>(grown.begin(), grown.end());
      }
    plan.chosen_spares.insert(grown.begin(), grown.end());
    plan.added.clear();
    if (mode == san::kWizardAddLogicalDrive && x.create_new) plan.added.push_back({x.new_drive_raid & 0x7F, {}});
  }
  // A new configuration of what the controller holds already writes
  // nothing the holdings can tell.
  plan.may_leave_as_is = plan.clears &&
                         spares == std::set<ki::Address>(before_.spares.begin(), before_.spares.end()) &&
                         SameDrives(plan.added, before_);
  return plan;
}

Walker::Done Walker::MenuCommit(uint32_t command, ki::Plan plan) {
  if (Sheet()) return {};
  read_ = before_;
  w_.answers.on_confirm = [this, plan] { plan_ = plan; };
  const bool acted = Command(command);
  w_.answers.on_confirm = nullptr;
  return {acted, acted};
}

Walker::Done Walker::Save() {
  if (Sheet()) return {};
  const std::string path = w_.FileFolder() + "/saved" + std::to_string(saved_.size()) + ".ucf";
  w_.answers.file = path;
  if (!Command(san::cmd::kSaveConfiguration)) return {};
  if (std::filesystem::exists(path)) saved_.emplace_back(path, before_);
  return {true};
}

Walker::Done Walker::Open(uint64_t arg) {
  if (Sheet() || saved_.empty()) return {};
  const auto &[path, holding] = saved_[Byte(arg, 0) % saved_.size()];
  // The file holds the drives of the controller's first configuration
  // group: which of the saved drives come back is the file's (checked
  // after the step: none but them).
  ki::Plan plan;
  plan.clears = true;
  plan.may_leave_as_is = true;
  opened_ = &holding;
  w_.answers.file = path;
  return MenuCommit(san::cmd::kOpenConfiguration, plan);
}

// ---- What else happens ----

std::vector<ki::Address> Walker::FreeDisks(const ki::Holding &h) {
  std::vector<ki::Address> free;
  for (const auto &[a, blocks] : w_.DiskBlocks()) {
    const auto state = h.device_states.find(a);
    if (state == h.device_states.end() || state->second == "dead") continue;
    if (!h.DriveWithMember(a) && !h.IsSpare(a)) free.push_back(a);
  }
  return free;
}

Walker::Done Walker::Event(uint64_t) {
  const size_t rows = w_.EventRows();
  if (w_.SimCtl({"event", w_.Current().id, std::to_string(kInfoEvent)}) != 0) return {};
  EXPECT_TRUE(World::PumpFor([&] { return w_.EventShown(kInfoEvent, rows); }, kEventArrival))
      << "the event did not reach the program";
  return {true};
}

Walker::Done Walker::DriveFail(uint64_t arg) {
  std::vector<ki::Address> disks;
  for (const auto &[a, state] : before_.device_states)
    if (state != "dead") disks.push_back(a);
  if (disks.empty()) return {};
  const ki::Address a = disks[Byte(arg, 0) % disks.size()];
  const bool pull = Byte(arg, 1) % 2 == 1;
  const size_t rows = w_.EventRows();
  if (w_.SimCtl({pull ? "pull" : "fail", w_.Current().id, std::to_string(a[0]), std::to_string(a[1])}) != 0) return {};
  const uint32_t code = pull ? kDriveGoneEvent : kDriveDeadEvent;
  EXPECT_TRUE(World::PumpFor([&] { return w_.EventShown(code, rows); }, kEventArrival))
      << "the drive's event did not reach the program";
  // A rebuild onto a hot spare runs to its end, and the program hears it
  // (until then it counts the controller as busy).
  const size_t settled = w_.EventRows();
  if (w_.SettleOperations()) {
    EXPECT_TRUE(World::PumpFor([&] { return w_.EventShown(kRebuildDoneEvent, settled); }, kEventArrival))
        << "the rebuild's end did not reach the program";
  }
  return {true};
}

Walker::Done Walker::OtherAdd(uint64_t arg) {
  if (!w_.Current().fsi) return {};
  const std::vector<ki::Address> free = FreeDisks(before_);
  if (free.empty()) return {};
  const ki::Address a = free[Byte(arg, 0) % free.size()];
  int number = 0;
  while (before_.Drive(number)) ++number;
  const uint32_t blocks = w_.DiskBlocks()[a] / 2;
  return {w_.Other().AddDrive(w_.Current().number, a, blocks, number) == 0};
}

Walker::Done Walker::OtherDelete(uint64_t arg) {
  if (!w_.Current().fsi || before_.drives.empty()) return {};
  const int number = before_.drives[Byte(arg, 0) % before_.drives.size()].number;
  return {w_.Other().DeleteDrive(w_.Current().number, number) == 0};
}

Walker::Done Walker::OtherSpare(uint64_t arg) {
  if (!w_.Current().fsi) return {};
  const std::vector<ki::Address> free = FreeDisks(before_);
  if (free.empty()) return {};
  const ki::Address a = free[Byte(arg, 0) % free.size()];
  return {w_.Other().MakeSpare(w_.Current().number, a, w_.DiskBlocks()[a]) == 0};
}

Walker::Done Walker::Inject(uint64_t arg) {
  const bool fsi = w_.Current().fsi;
  const uint8_t code = fsi ? kNewInterfaceWrites[Byte(arg, 0) % std::size(kNewInterfaceWrites)]
                           : kOldInterfaceWrites[Byte(arg, 0) % std::size(kOldInterfaceWrites)];
  const int status = kRefusals[Byte(arg, 1) % std::size(kRefusals)];
  const int skip = int(Byte(arg, 2) % 3), count = 1 + int(Byte(arg, 3) % 3);
  return {w_.SimCtl({"inject", w_.Current().id, fsi ? "sub-opcode" : "opcode", std::to_string(code),
                     std::to_string(status), "--count", std::to_string(count), "--skip", std::to_string(skip)}) == 0};
}

// A reset refused every time of one whole try (30 refusals), or busy for
// one to three passes with the user's answer to going on.
Walker::Done Walker::ResetRefusal(bool busy, uint64_t arg) {
  const bool fsi = w_.Current().fsi;
  const int count = busy ? kResetTriesPerPass * (1 + int(Byte(arg, 0) % kResetPasses)) : kResetTriesPerPass * kResetPasses;
  if (busy) busy_answer_ = Byte(arg, 1) % 2 == 1 ? plat::IDYES : plat::IDNO;
  return {w_.SimCtl({"inject", w_.Current().id, fsi ? "sub-opcode" : "opcode",
                     std::to_string(fsi ? kResetSubOpcode : kOldResetOpcode), busy ? "0x8106" : "0x8140", "--count",
                     std::to_string(count)}) == 0};
}

} // namespace

const std::vector<ki::StepKind> &StepTable() { return kTable; }

std::string WalkResult::Kind() const {
  if (violations.empty()) return "";
  std::string first = violations.front();
  first = first.substr(0, first.find('\n'));
  const size_t said = first.find("): ");
  if (said != std::string::npos) first = first.substr(said + 3);
  first.erase(std::remove_if(first.begin(), first.end(), [](char c) { return std::isdigit(uint8_t(c)); }), first.end());
  return first;
}

const SimController &ControllerOfSeed(uint64_t seed) { return Controllers()[seed % Controllers().size()]; }

WalkResult Walk(const SimController &controller, const ki::StepList &steps) {
  WalkResult result;
  World world;
  if (!world.Begin(controller)) {
    result.violations.push_back("the world did not start");
    return result;
  }
  {
    Walker walker(world, result.trace);
    for (size_t i = 0; i < steps.size() && !result.Failed(); ++i) {
      std::vector<std::string> broke = walker.Step(steps[i]);
      for (std::string &b : broke)
        result.violations.push_back("step " + std::to_string(i + 1) + " (" + kTable[steps[i].kind].name + "): " + b);
    }
  }
  world.End();
  return result;
}

} // namespace saninterference
