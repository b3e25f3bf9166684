/*
 * Plays a list of steps as a user of the client's real windows, as a second client and as failing
 * hardware, against a simulated controller. Walk hands each step to Do, settles the event queue
 * and stops at the first broken rule. A step whose window, button or disk is not there does
 * nothing, so steps can come in any order. Opening a wizard records the controller in read and
 * resets the notes on spares and failures; later steps add to them, and Apply turns them into a
 * plan. Apply, Clear and Open then compare the simulator's state before and after with that plan
 * and with what the boxes said.
 */
#include "tests/clients/host_interference/walk_fixture.h"

#include <QListWidget>
#include <QRadioButton>
#include <filesystem>

#include "clients/host/events/event_intake.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/menu_commands.h"
#include "clients/host/wizard/drv_group_page.h"
#include "clients/common/engine/config_stream.h"
#include "clients/host/wizard/logical_drives_page.h"
#include "clients/host/wizard/older_logical_drives_page.h"
#include "clients/platform/file_dialog.h"

namespace hostinterference {

using namespace host;

// The names are the ones step lists are written with, as in "auto-add#0, apply#1". A row carries
// no identifier, so its position ties it to the constants Do switches on: a new kind needs its row
// and its constant at the same place, and a case in Do.
const std::vector<walk::StepKind> &StepTable() {
  static const std::vector<walk::StepKind> table = {
      {"auto-new", 2},        {"auto-add", 4},          {"auto-expand", 2},      {"assisted-new", 1},
      {"assisted-add", 2},    {"assisted-expand", 1},   {"manual-new", 1},       {"manual-add", 1},
      {"manual-edit", 1},     {"manual-expand", 3},     {"manual-defragment", 1}, {"pick-array", 1},
      {"drag-free", 5},       {"drag-out", 1},
      {"make-spare", 1},      {"add-array", 1},         {"next", 3},             {"edit-level", 1},
      {"edit-size", 1},       {"add-drive", 2},         {"row-level", 1},        {"row-size", 1},
      {"delete-drive", 1},    {"apply", 6},             {"back", 1},             {"cancel", 1},
      {"clear", 1},           {"save", 1},              {"open", 1},             {"event-info", 3, true},
      {"drive-fails", 1, true}, {"scan", 3, true},      {"other-adds", 1, true}, {"other-deletes", 1, true},
      {"other-spare", 1, true}, {"inject-write", 2, true}, {"inject-clear", 1, true}, {"folder-full", 1, true},
      {"folder-no-new-file", 1, true},
  };
  return table;
}

namespace {

// Controls are found by object name, "idc" followed by the number, so 420 is looked up as idc420.
// The Finish page and the Logical Drives pages have different Apply buttons.
constexpr int kAutomaticButton = 387, kAssistedButton = 386, kManualButton = 397;
constexpr int kApplyFinish = 420, kApplyPage = 483, kNextArrays = 383;
// The Logical Drives pages: the edit row's level and size, Delete Drive;
// the newer page's rows: icon (a right click selects the row), size, level.
constexpr int kEditRowLevel = 520, kEditRowSize = 85, kDeleteDriveButton = 1662;
// The three lists are searched separately, and controls not usable at the moment are left out
// before the step's argument picks one.
constexpr int kRowIcons[] = {519, 474, 487, 494, 502, 510, 1495, 1496};
constexpr int kRowSizes[] = {84, 299, 294, 86, 296, 88, 297, 90};
constexpr int kRowLevels[] = {1479, 442, 444, 445, 446, 447, 451, 455};
// Another client's logical drive: a RAID 0 of 1 GB on one free disk.
constexpr uint32_t kOtherDriveBlocks = 2097152;
// Inject makes the simulator answer with kRefusal, so Said accepts that status as explained every
// time. It accepts kNotAvailable only if a disk failed after the controller was last read.
constexpr uint16_t kRefusal = 0x8104, kNotAvailable = 0x815F;

// The commands that change a controller's configuration: a device's state
// (a hot spare made or removed), a new or added configuration, a logical
// drive deleted, the older firmware's expansion, the newer one's, Clear.
bool IsConfigurationWrite(const walk::JournalEntry &e) {
  // Said passes this test to the search for unexplained refusals. A writing command missing from
  // the set would have its refusals go unnoticed.
  static const std::set<int> writes = {130, 192, 193, 196, 198, 199, 202};
  return writes.count(e.SubOpcode()) != 0;
}

using hostwizard::Centre;
using hostwizard::Mouse;

// The rectangle holds left, top, right and bottom. One without width or height has not been
// painted or is out of view, and the mouse steps leave it alone.
bool Drawn(const PaneRect &r) { return r[2] > r[0] && r[3] > r[1]; }

// The Disk Arrays page in front, its panes painted (the drives' places are
// known once they are drawn); null when another page is in front.
CDrvGroupPage *PaintedArraysPage(CRaidSheet *sheet) {
  auto *page = sheet ? dynamic_cast<CDrvGroupPage *>(sheet->currentPage()) : nullptr;
  if (!page || !clienttest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return page->isVisible();
      }))
    return nullptr;
  // repaint() paints at once, whereas update() would only queue it. The callers read the drives'
  // rectangles straight afterwards, so they need the painting done on return.
  for (int id : {460, 459})
    if (auto *pane = page->findChild<QWidget *>(QString("idc%1").arg(id))) pane->repaint();
  return page;
}

// The events still queued for the windows handled, posted ones included,
// and the windows closed meanwhile deleted (a commit runs within its
// button's press and closes the wizard by a posted message).
void Settle() {
  // Several rounds are run because handling one event can post another. Deferred deletions are
  // asked for by name, since processEvents() does not deliver them at every loop level. A pointer
  // to a page or sheet taken before this call may be dangling after it.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

bool Has(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

} // namespace

// Answers a box at once from confirm and keeps its text. A step notes the size of texts before it
// acts, and Said later reads from that index on. Retry boxes get Cancel or Abort whatever confirm
// says, so a command that keeps failing cannot go round for ever.
int WalkingUser::ShowBox(const plat::BoxRequest &request) {
  ++plat::detail::boxes_shown_on_thread;
  texts.push_back(request.text);
  switch (request.buttons) {
  case plat::BoxButtons::YesNo:
  case plat::BoxButtons::YesNoCancel: return confirm ? plat::IDYES : plat::IDNO;
  case plat::BoxButtons::OkCancel: return confirm ? plat::IDOK : plat::IDCANCEL;
  case plat::BoxButtons::RetryCancel: return plat::IDCANCEL;
  case plat::BoxButtons::AbortRetryIgnore: return plat::IDABORT;
  case plat::BoxButtons::Ok: break;
  }
  return plat::IDOK;
}

std::optional<std::string> WalkingUser::ChooseFile(const plat::FileChoice &) {
  // An empty name plays the user who cancels the file dialog.
  if (file.empty()) return std::nullopt;
  return file;
}

// Works a dialog through its own controls, without a nested event loop. The result stays Rejected
// unless the expected button was found and pressed, so a dialog with a name not listed here counts
// as cancelled.
int WalkingUser::RunDialog(QDialog &d) {
  const std::string name = d.objectName().toStdString();
  dialogs.push_back(name);
  auto button = [&d](int id) { return d.findChild<QAbstractButton *>(QString("idc%1").arg(id)); };
  // Qt takes notice of the modal attribute when a window is shown, so it is set before show() and
  // put back once the dialog is hidden.
  const bool was_modal = d.testAttribute(Qt::WA_ShowModal);
  d.setAttribute(Qt::WA_ShowModal, true);
  d.show();
  int result = QDialog::Rejected;
  if (name == "CWarningDlg") {
    if (auto *word = d.findChild<QLineEdit *>("idc1841"); word && clienttest::TypeInto(*word, confirm ? "yes" : "no"))
      if (clienttest::Press(d, "OK")) result = d.result();
  } else if (name == "CConfigMethodDlg") {
    if (QAbstractButton *b = button(method_button); b && b->isEnabled() && b->isVisible() && clienttest::Press(*b))
      result = d.result();
  } else if (name == "CQuestionDlg") {
    if (QAbstractButton *b = button(2311); b && clienttest::Press(*b)) result = d.result();
  } else if (name == "CClearConfigDlg") {
    if (auto *list = d.findChild<QListWidget *>("idc2559")) {
      // Bit n of clear_rows selects row n: 3 selects the first two rows. The limit of 64 keeps the
      // shift within the width of the value.
      for (int row = 0; row < list->count() && row < 64; ++row) list->item(row)->setSelected((clear_rows >> row) & 1);
      if (QAbstractButton *ok = button(1); ok && clienttest::Press(*ok)) result = d.result();
    }
  }
  if (d.isVisible()) d.hide();
  d.setAttribute(Qt::WA_ShowModal, was_modal);
  return result;
}

std::string HostWalk::Scenario() {
  std::ifstream in(hostlink::HostScenario());
  nlohmann::json host = nlohmann::json::parse(in);
  AddFreeDrives(host["controllers"][0], {1, 2});
  // This has to agree with the 0x600 that SetUp gives the second client, which is told the
  // firmware and does not find it out itself.
  if (OlderFirmware()) host["controllers"][0]["firmware"] = {6, 0, 0, 12};
  return WriteScenario(host, "walk.json");
}

void HostWalk::SetUp() {
  // The scripted user goes in before the base SetUp, so boxes and dialogs brought up while the
  // program starts are answered as well.
  app->m_Interaction = &user;
  WizardWindow::SetUp();
  // A failed ASSERT only leaves the function it stands in, so a failure in the base SetUp has to
  // be looked for here.
  if (HasFatalFailure()) return;
  // Another client: its own signed-on connection to kivserv, the controller
  // described as the view describes it.
  other = std::make_unique<CServerConnection>(*app);
  ASSERT_EQ(other->Connect(htonl(INADDR_LOOPBACK)), 0);
  ASSERT_EQ(other->Login(kAdmin, password), 0);
  other->m_NewInterface = 1;
  other->m_ConfigKind = kConfigNew;
  other->m_FirmwareNumber = OlderFirmware() ? 0x600 : 0x700;
  // The health monitor every second, and kivevent forwarding to the listener.
  ASSERT_EQ(other->SetTraceInterval(1), 0);
  ASSERT_NE(TheEventListener(), nullptr);
  // kivevent is started with this port on its command line, so the listener has to be up before
  // the program is.
  const uint16_t listening = TheEventListener()->ListeningPort();
  ASSERT_NE(listening, 0);
  kivevent = std::make_unique<evtest::ProgramGroup>(
      "kivevent",
      std::vector<std::string>{"-g", std::to_string(ipc_port()), "-s", "1", "-e", "0", "-i",
                               std::to_string(listening), "-h", "127.0.0.1"},
      ShellTest::dir.path());
  // Forwarding runs once an event raised now reaches the program's log
  // (one raised before kivevent first reads the controller's log is never
  // forwarded); the walk starts once the last event raised here has
  // arrived (events come in the controller's order), so that no probe's
  // refresh of the view lands during step 1.
  const size_t rows = EventRows();
  // -1 means that no probe was raised. LastEventSequence also gives at least -1, so the wait
  // further down then ends at once.
  int64_t last_raised = -1;
  ASSERT_TRUE(clienttest::WaitUntil(
      [&] {
        if (EventRows() > rows) return true;
        const nlohmann::json said = Control({{"cmd", "event"}, {"controller", "pci0"}, {"code", 419}});
        // The reply names the number the next event will get, so the one just raised is one less:
        // a next_event of 12 makes last_raised 11.
        if (said.is_object() && said.contains("next_event")) last_raised = said["next_event"].get<int64_t>() - 1;
        // Each probe gets three seconds to arrive before another is raised, within forty seconds
        // in all. The row that ends the loop may come from an earlier probe, which is why the last
        // one is waited for separately.
        return clienttest::WaitUntil(
            [&] {
              QCoreApplication::processEvents();
              return EventRows() > rows;
            },
            std::chrono::seconds(3));
      },
      std::chrono::seconds(40)))
      << kivevent->err();
  ASSERT_TRUE(Pump([&] { return LastEventSequence() >= last_raised; }))
      << "the last probe event raised is " << last_raised << ", the last arrived " << LastEventSequence();
  Settle();
}

void HostWalk::TearDown() {
  // RunSeed calls this before it shrinks a failing walk, and the test framework calls it again
  // afterwards, so whatever is added here must bear a second call. The folder is put right first,
  // so that the shutdown below does not run into the trouble a step began.
  folder_trouble.End();
  if (kivevent) kivevent->stop();
  if (other) other->Disconnect();
  other.reset();
  WizardWindow::TearDown();
}

// Reads the sequence number from the newest row of the event viewer. No viewer, no rows or a row
// with too few cells gives -1, which is below any number a probe can have.
int64_t HostWalk::LastEventSequence() {
  CListOutputFrame *viewer = app->LogViewer();
  if (!viewer || viewer->ListControl()->Model().Rows().empty()) return -1;
  constexpr size_t kSequenceCell = 6;
  const auto &cells = viewer->ListControl()->Model().Rows().back().cells;
  return cells.size() > kSequenceCell ? std::strtoll(cells[kSequenceCell].c_str(), nullptr, 10) : -1;
}

size_t HostWalk::EventRows() {
  CListOutputFrame *viewer = app->LogViewer();
  return viewer ? viewer->ListControl()->Model().Rows().size() : 0;
}

// Asks the simulator over its own socket and not the client under test, so a stale view in the
// client cannot hide a wrong write. If there is no answer the test is marked failed and an empty
// holding comes back; that failure is not fatal, so the walk itself goes on.
walk::Holding HostWalk::Pci0() {
  const auto holdings = walk::ReadHoldings(clienttest::RealServer::dir.file("sim.sock"));
  if (!holdings || !holdings->count("pci0")) {
    ADD_FAILURE() << "the simulated host did not answer";
    return {};
  }
  return holdings->at("pci0");
}

QAbstractButton *HostWalk::Shown(QWidget *window, int id) {
  auto *b = window ? window->findChild<QAbstractButton *>(QString("idc%1").arg(id)) : nullptr;
  // A hidden or disabled button counts as absent, so a step presses nothing a user could not
  // press.
  return b && b->isVisible() && b->isEnabled() ? b : nullptr;
}

std::string HostWalk::Walk(const walk::StepList &steps) {
  // KIV_INTERFERENCE_TRACE: each step told on standard error, with the
  // wizard's page after it and the boxes it brought.
  const bool trace = std::getenv("KIV_INTERFERENCE_TRACE") != nullptr;
  // The walk ends with the first step that breaks a rule, since later steps would start from a
  // state that is already wrong. step_index is a member because the checks name the step in their
  // messages.
  for (step_index = 0; step_index < steps.size() && broken.empty() && !HasFatalFailure(); ++step_index) {
    // These sizes mark where the step begins, so the trace tells only the boxes, dialogs and
    // events that came with it.
    const size_t boxes = user.texts.size(), dialogs = user.dialogs.size(), rows = EventRows();
    Do(steps[step_index]);
    Settle();
    if (!trace) continue;
    std::string seen;
    for (size_t i = dialogs; i < user.dialogs.size(); ++i) seen += " [" + user.dialogs[i] + "]";
    for (size_t i = boxes; i < user.texts.size(); ++i) seen += " \"" + user.texts[i] + "\"";
    for (size_t i = rows; i < EventRows(); ++i) {
      seen += "\n  event:";
      for (const std::string &cell : app->LogViewer()->ListControl()->Model().Rows()[i].cells) seen += " " + cell;
    }
    if (steps[step_index].kind == kApply || steps[step_index].kind == kClear || steps[step_index].kind == kOpen)
      seen += "\n  pci0 holds " + walk::Describe(Pci0());
    std::fprintf(stderr, "step %zu %s: wizard %s, page %d%s\n", step_index + 1,
                 walk::Describe(StepTable(), {steps[step_index]}).c_str(),
                 Sheet() ? std::to_string(Sheet()->Mode()).c_str() : "closed",
                 Sheet() ? int(Sheet()->ActivePage()) : -1, seen.c_str());
  }
  return broken;
}

void HostWalk::Do(const walk::Step &step) {
  const uint64_t arg = step.arg;
  // Apply uses this to tell two presses in a row from presses with some other step between them,
  // when it judges a box that comes again.
  if (step.kind != kApply) anything_since_apply = true;
  switch (StepId(step.kind)) {
  case kAutoNew: return OpenWizard(kIdNewConfiguration, kAutomaticButton, arg);
  case kAutoAdd: return OpenWizard(kIdAddLogicalDrive, kAutomaticButton, arg);
  case kAutoExpand: return OpenWizard(kIdExpandArray, kAutomaticButton, arg);
  case kAssistedNew: return OpenWizard(kIdNewConfiguration, kAssistedButton, arg);
  case kAssistedAdd: return OpenWizard(kIdAddLogicalDrive, kAssistedButton, arg);
  case kAssistedExpand: return OpenWizard(kIdExpandArray, kAssistedButton, arg);
  case kManualNew: return OpenWizard(kIdNewConfiguration, kManualButton, arg);
  case kManualAdd: return OpenWizard(kIdAddLogicalDrive, kManualButton, arg);
  case kManualEdit: return OpenWizard(kIdEditConfiguration, kManualButton, arg);
  case kManualExpand: return OpenWizard(kIdExpandArray, kManualButton, arg);
  case kManualDefragment: return OpenWizard(kIdDefragmentArray, kManualButton, arg);
  case kPickArray: return PickArray(arg);
  case kDragFree: return DragFree(arg);
  case kDragOut: return DragOut(arg);
  case kMakeSpare: return MakeSpare(arg);
  case kAddArray: return PressOnCurrentPage(344);
  case kNext:
    if (Sheet())
      if (QAbstractButton *b = clienttest::FindButton(*Sheet()->currentPage(), "Next >"); b && b->isEnabled())
        clienttest::Press(*b);
    return;
  case kEditLevel: return ChooseLevel(Usable<QComboBox>(kEditRowLevel), arg);
  case kEditSize: return TypeSize(Usable<QLineEdit>(kEditRowSize), arg);
  case kAddDrive: return PressOnCurrentPage(1570);
  case kRowLevel: return RowLevel(arg);
  case kRowSize: return RowSize(arg);
  case kDeleteDrive: return DeleteDrive(arg);
  case kApply: return Apply(arg);
  case kBack:
    if (Sheet())
      if (QAbstractButton *b = clienttest::FindButton(*Sheet()->currentPage(), "< Back"); b && b->isEnabled())
        clienttest::Press(*b);
    return;
  case kCancel:
    PressOnCurrentPage(2);
    Settle();
    return;
  case kClear: return Clear(arg);
  case kSave: return Save();
  case kOpen: return Open(arg);
  case kEventInfo: return RaiseEvent({"event", "pci0", "419"});
  case kDriveFails: {
    // At most one disk fails in a walk; later steps of this kind do nothing.
    if (failed_once) return;
    std::vector<walk::Address> disks;
    for (const auto &[a, state] : Pci0().device_states)
      if (state == "online" || state == "hot_spare") disks.push_back(a);
    if (disks.empty()) return;
    const walk::Address a = disks[arg % disks.size()];
    failed_once = true;
    // Until the next wizard, Clear or Open reads the controller again, a refusal as not available
    // counts as explained by this failure.
    failed_since_read = true;
    return RaiseEvent({"fail", "pci0", std::to_string(a[0]), std::to_string(a[1])});
  }
  case kScan: return Scan();
  case kOtherAdds: return OtherAdds(arg);
  case kOtherDeletes: return OtherDeletes(arg);
  case kOtherSpare: return OtherSpare(arg);
  // -1 lets the argument choose which writing command is refused; the next case fixes it to
  // Clear's, 202.
  case kInjectWrite: return Inject(-1, arg);
  case kInjectClear: return Inject(202, arg);
  case kFolderFull: return FolderTrouble(walk::DataFolderTrouble::Kind::kFull);
  case kFolderNoNewFile: return FolderTrouble(walk::DataFolderTrouble::Kind::kNoNewFile);
  }
}

void HostWalk::OpenWizard(int method_button, int way_button, uint64_t arg) {
  // A walk has at most one wizard open. The same step while one is up does nothing and leaves its
  // notes on read and spares untouched.
  if (app->m_Wizard || !clienttest::MenuItemEnabled(Frame(), hostwizard::kWizardCommand)) return;
  // Taken before the menu command, because the wizard plans from what the program knows at this
  // point. Apply later compares it with the controller as it is by then, and a difference shows
  // that something else changed it meanwhile.
  read = Pci0();
  failed_since_read = false;
  chosen_spares.clear();
  spares_touched = false;
  user.confirm = true;
  // RunDialog presses this button while the menu command below is still running, so it must be set
  // beforehand.
  user.method_button = method_button;
  if (!clienttest::ChooseMenuItemIfOffered(Frame(), hostwizard::kWizardCommand)) return;
  if (!Pump([&] { return Sheet() && Sheet()->isVisible(); })) return;
  if (QAbstractButton *way = Shown(Sheet()->currentPage(), way_button)) clienttest::Press(*way);
  // Pressing the way button may close the wizard or bring another page, so both end the wait.
  Pump([&] { return !Sheet() || Sheet()->currentPage()->isVisible(); });
  // The assisted pages: their answers as they come, or a choice of the
  // argument's among the page's radio buttons.
  for (int page = 0; way_button == kAssistedButton && page < 5 && Sheet(); ++page) {
    if (Sheet()->ActivePage() == WizardPage::kFinishPage) break;
    const QList<QRadioButton *> radios = Sheet()->currentPage()->findChildren<QRadioButton *>();
    std::vector<QRadioButton *> live;
    for (QRadioButton *r : radios)
      if (r->isVisible() && r->isEnabled()) live.push_back(r);
    // Each page shifts the argument by eight more bits. If the shifted value divides by 3, a radio
    // button is pressed, chosen by the value without its two lowest bits. With 0xC on the first
    // page, 12 divides by 3 and 12 >> 2 is 3, so of four live buttons the last is pressed;
    // otherwise the page's own answer stands.
    if (!live.empty() && (arg >> (page * 8)) % 3 == 0) clienttest::Press(*live[(arg >> (page * 8 + 2)) % live.size()]);
    QAbstractButton *next = clienttest::FindButton(*Sheet()->currentPage(), "Next >");
    if (!next || !next->isEnabled() || !clienttest::Press(*next)) break;
  }
}

void HostWalk::PressOnCurrentPage(int id) {
  user.confirm = true;
  if (Sheet())
    if (QAbstractButton *b = Shown(Sheet()->currentPage(), id)) clienttest::Press(*b);
}

// A level of the combo's list other than the one shown, chosen from its
// opened list.
void HostWalk::ChooseLevel(QComboBox *combo, uint64_t arg) {
  if (!combo || combo->count() < 2) return;
  int index = int(arg % uint64_t(combo->count()));
  // Moves on by one, wrapping round, when the argument names the level already shown: with three
  // levels, level 1 shown and argument 4, 4 % 3 is 1, so 2 is chosen.
  if (index == combo->currentIndex()) index = (index + 1) % combo->count();
  user.confirm = true;
  clienttest::ChooseComboItem(*combo, index);
}

// A size typed over the field's: a fifth to one and a half times the one
// shown (any size up to 4 GB when none is), and the field left with Tab.
void HostWalk::TypeSize(QLineEdit *field, uint64_t arg) {
  if (!field || field->isReadOnly()) return;
  const int64_t shown = field->text().toLongLong();
  // The percentage runs from 20 to 150: a shown 1000 becomes 200 for argument 0 and 1500 for 130.
  // A field that is empty or not a number reads as 0 and takes the second branch. A shown 1 can
  // round down to 0, which the max below raises to 1 again.
  const int64_t size = shown > 0 ? shown * (20 + int64_t(arg % 131)) / 100 : int64_t(arg % 4096) + 1;
  user.confirm = true;
  if (clienttest::TypeInto(*field, QString::number(std::max<int64_t>(size, 1))))
    clienttest::PressKey(*field, Qt::Key_Tab);
  if (std::getenv("KIV_INTERFERENCE_TRACE"))
    std::fprintf(stderr, "  size %lld typed over %lld: the field shows %s\n", static_cast<long long>(size),
                 static_cast<long long>(shown), field->text().toStdString().c_str());
}

// The newer Logical Drives page's rows: a drive's level, its size.
void HostWalk::RowLevel(uint64_t arg) {
  std::vector<QComboBox *> rows;
  // The page is tested as well as the control, since the numbers are not unique across pages: 455
  // is also the button MakeSpare presses on the Disk Arrays page.
  for (int id : kRowLevels)
    if (auto *combo = Usable<QComboBox>(id); combo && dynamic_cast<CLogDrvConfRnd *>(Sheet()->currentPage()))
      rows.push_back(combo);
  // The row comes from the whole argument and the level from the argument without its low byte, so
  // one number makes both choices.
  if (!rows.empty()) ChooseLevel(rows[arg % rows.size()], arg >> 8);
}

void HostWalk::RowSize(uint64_t arg) {
  std::vector<QLineEdit *> rows;
  for (int id : kRowSizes)
    if (auto *field = Usable<QLineEdit>(id); field && !field->isReadOnly()) rows.push_back(field);
  if (!rows.empty()) TypeSize(rows[arg % rows.size()], arg >> 8);
}

// Delete Drive: on the newer page of the row chosen with a right click on
// its icon; on the older page of the last drive planned.
void HostWalk::DeleteDrive(uint64_t arg) {
  if (!Sheet()) return;
  if (dynamic_cast<CLogDrvConfRnd *>(Sheet()->currentPage())) {
    std::vector<QWidget *> icons;
    for (int id : kRowIcons)
      if (auto *icon = Usable<QWidget>(id)) icons.push_back(icon);
    // Without a row to select, Delete Drive is not pressed at all.
    if (icons.empty()) return;
    QWidget *icon = icons[arg % icons.size()];
    clienttest::RightClick(*icon, icon->rect().center());
  }
  PressOnCurrentPage(kDeleteDriveButton);
}

void HostWalk::DragFree(uint64_t arg) {
  CDrvGroupPage *page = PaintedArraysPage(Sheet());
  if (!page) return;
  CConfigEditor &editor = *page->Editor();
  if (std::getenv("KIV_INTERFERENCE_TRACE"))
    std::fprintf(stderr, "  drag: %zu unused, %d arrays\n", editor.available.size(), editor.GetDriveGroupCount());
  if (editor.available.empty() || editor.GetDriveGroupCount() == 0) return;
  // The low part of the argument picks the drive and the bits from 16 up pick the array. With four
  // unused drives and two arrays, 0x10001 takes drive 1 (65537 % 4) and array 1.
  const size_t i = arg % editor.available.size();
  const int a = int((arg >> 16) % uint64_t(editor.GetDriveGroupCount()));
  const CDiskItem &drive = *editor.available[i];
  // drive and area are references into the editor's model, so the repaints in the wait below are
  // seen through them. Copies would keep the rectangles from before the painting.
  const PaneRect &area = editor.GetDriveGroup(a)->member_area;
  // Drawn once the page has its size; a drive scrolled out of the pane is not.
  clienttest::WaitUntil(
      [&] {
        PaintedArraysPage(Sheet());
        return Drawn(drive.hit) && Drawn(area);
      },
      std::chrono::seconds(2));
  if (std::getenv("KIV_INTERFERENCE_TRACE") && !(Drawn(drive.hit) && Drawn(area)))
    std::fprintf(stderr, "  drag: drive %zu hit %d,%d,%d,%d, A%d area %d,%d,%d,%d\n", i, drive.hit[0], drive.hit[1],
                 drive.hit[2], drive.hit[3], a, area[0], area[1], area[2], area[3]);
  if (!Drawn(drive.hit) || !Drawn(area)) return;
  const walk::Address address{drive.channel, drive.target, 0};
  // Noted before the drop, while the drive still has its old state, and kept even if the array
  // does not take it. Apply hands the set to the checks as spares the user chose to use.
  if (drive.state == kDriveHotSpare) chosen_spares.insert(address);
  user.confirm = true;
  QWidget *unused = Find<QWidget>(page, 460), *arrays = Find<QWidget>(page, 459);
  const int before_count = editor.GetDriveGroup(a)->GetDriveCount();
  // Press and release both go to the pane where the drag began, as Qt delivers them while a button
  // is held. The target, five pixels inside the array's lower right corner, is therefore mapped
  // through global coordinates into that pane and may lie outside it.
  Mouse(unused, QEvent::MouseButtonPress, Centre(drive.hit));
  Mouse(unused, QEvent::MouseButtonRelease,
        unused->mapFromGlobal(arrays->mapToGlobal(QPoint(area[2] - 5, area[3] - 5))));
  if (std::getenv("KIV_INTERFERENCE_TRACE"))
    std::fprintf(stderr, "  drag %zu of %zu (%d:%d) hit %d,%d,%d,%d to A%d area %d,%d,%d,%d: %d -> %d; unused %dx%d arrays %dx%d\n", i,
                 editor.available.size(), address[0], address[1], drive.hit[0], drive.hit[1], drive.hit[2], drive.hit[3], a,
                 area[0], area[1], area[2], area[3], before_count, editor.GetDriveGroup(a)->GetDriveCount(), unused->width(),
                 unused->height(), arrays->width(), arrays->height());
}

void HostWalk::DragOut(uint64_t arg) {
  CDrvGroupPage *page = PaintedArraysPage(Sheet());
  if (!page || page->Editor()->GetDriveGroupCount() == 0) return;
  CConfigEditor &editor = *page->Editor();
  const CArrayItem *array = editor.GetDriveGroup(int(arg % uint64_t(editor.GetDriveGroupCount())));
  if (!array || array->GetDriveCount() == 0) return;
  // The bits from 16 up choose the member, after the whole argument has chosen the array.
  const CDiskItem *drive = array->GetDrive(int((arg >> 16) % uint64_t(array->GetDriveCount())));
  if (!drive || !Drawn(drive->hit)) return;
  user.confirm = true;
  QWidget *unused = Find<QWidget>(page, 460), *arrays = Find<QWidget>(page, 459);
  Mouse(arrays, QEvent::MouseButtonPress, Centre(drive->hit));
  // The reverse of DragFree: the arrays pane gets both events, and the drop point is near the
  // unused pane's upper left corner.
  Mouse(arrays, QEvent::MouseButtonRelease, arrays->mapFromGlobal(unused->mapToGlobal(QPoint(8, 8))));
}

// A click on an array's label: the array Delete Array and Defragment
// Array work on.
void HostWalk::PickArray(uint64_t arg) {
  CDrvGroupPage *page = PaintedArraysPage(Sheet());
  if (!page || page->Editor()->GetDriveGroupCount() == 0) return;
  const CArrayItem *array = page->Editor()->GetDriveGroup(int(arg % uint64_t(page->Editor()->GetDriveGroupCount())));
  if (!array || !Drawn(array->label)) return;
  QWidget *arrays = Find<QWidget>(page, 459);
  user.confirm = true;
  Mouse(arrays, QEvent::MouseButtonPress, Centre(array->label));
  Mouse(arrays, QEvent::MouseButtonRelease, Centre(array->label));
}

void HostWalk::MakeSpare(uint64_t arg) {
  CDrvGroupPage *page = PaintedArraysPage(Sheet());
  if (!page || page->Editor()->available.empty()) return;
  const CDiskItem &drive = *page->Editor()->available[arg % page->Editor()->available.size()];
  if (!Drawn(drive.hit)) return;
  QWidget *unused = Find<QWidget>(page, 460);
  Mouse(unused, QEvent::MouseButtonPress, Centre(drive.hit));
  Mouse(unused, QEvent::MouseButtonRelease, Centre(drive.hit));
  // One argument in four declines the question. The choice uses the bits from 32 up, so an
  // argument below 2^32 declines.
  user.confirm = (arg >> 32) % 4 != 0;
  if (QAbstractButton *b = Shown(page, 455)) {
    clienttest::Press(*b);
    // Set once the button was pressed, even if the question was declined.
    spares_touched = true;
  }
}

// The disks of each array as the wizard shows them, for the drives of held
// that lie within an array it shows grown: an expansion puts each such
// drive on these disks and on no other.
std::map<int, std::vector<walk::Address>> HostWalk::ArraysShown(CRaidSheet &sheet, const walk::Holding &held) {
  std::map<int, std::vector<walk::Address>> out;
  // Without an edit model the loop does not run and the map stays empty.
  const CConfigEditor *editor = sheet.EditModel();
  for (int i = 0; editor && i < editor->GetDriveGroupCount(); ++i) {
    const CArrayItem &array = *editor->GetDriveGroup(i);
    std::vector<walk::Address> disks;
    for (int k = 0; k < array.GetDriveCount(); ++k)
      disks.push_back({array.GetDrive(k)->channel, array.GetDrive(k)->target, 0});
    for (const walk::LogicalDrive &d : held.drives) {
      const bool within = std::all_of(d.members.begin(), d.members.end(), [&](const walk::Address &a) {
        return std::find(disks.begin(), disks.end(), a) != disks.end();
      });
      // Only a drive on fewer disks than its array now shows counts as growing. A drive on three
      // disks in an array shown with four is entered with all four; in an array still showing
      // three it is left out.
      if (within && disks.size() > d.members.size()) out[d.number] = disks;
    }
  }
  return out;
}

void HostWalk::Apply(uint64_t arg) {
  CRaidSheet *sheet = Sheet();
  if (!sheet) return;
  QWidget *page = sheet->currentPage();
  const bool finish = sheet->ActivePage() == WizardPage::kFinishPage;
  QAbstractButton *apply = Shown(page, finish ? kApplyFinish : kApplyPage);
  if (!apply) return;
  const int mode = sheet->Mode();
  // Differs from read when another client or a failure changed the controller while the wizard was
  // open. The checks get both.
  const walk::Holding before = Pci0();
  walk::Plan plan;
  plan.clears = mode == kWizardNewManual || mode == kWizardAssistedNew || mode == kWizardAutomaticNew;
  plan.chosen_spares = chosen_spares;
  plan.changes_spares = spares_touched;
  const bool expands = mode == kWizardExpandArray || mode == kWizardExpandOld || mode == kWizardAssistedExpand ||
                       mode == kWizardAutomaticExpand || mode == kWizardDetailsExpansion;
  if (expands || mode == kWizardEdit || mode == kWizardDefragment)
    for (const walk::LogicalDrive &d : read.drives) plan.changed.insert(d.number);
  if (expands) plan.grown_within = ArraysShown(*sheet, before);
  if (finish) {
    const ProposalSummary summary = static_cast<CFinishPage *>(page)->Summary();
    if (std::getenv("KIV_INTERFERENCE_TRACE"))
      std::fprintf(stderr, "  finish page: raid %d, %d logical drives of %llu MB, %d physical drives of %llu MB, %d spares\n",
                   summary.raid, summary.logical_drives, static_cast<unsigned long long>(summary.logical_mb),
                   summary.physical_drives, static_cast<unsigned long long>(summary.physical_mb), summary.hot_spares);
    // The Finish page tells only a count and a level, so the new drives are entered without
    // members. A negative level means no new drives.
    for (int i = 0; i < summary.logical_drives && summary.raid >= 0; ++i) plan.added.push_back({summary.raid, {}});
    plan.changes_spares = plan.changes_spares || summary.hot_spares > 0;
  } else {
    // Either Logical Drives page: the planned drives of numbers the
    // controller does not hold are new.
    auto add_new = [&](const auto &logic) {
      // A planned number the controller already holds is an existing drive, unless the plan clears
      // everything and so makes each one new. The mask drops the top bit of the level byte: 0x85
      // counts as level 5.
      for (int i = 0; i < logic.planned; ++i)
        if (plan.clears || !before.Drive(int(logic.Entry(i).number))) plan.added.push_back({int(logic.Entry(i).raid & 0x7F), {}});
    };
    if (auto *newer = dynamic_cast<CLogDrvConfRnd *>(page); newer && newer->Logic()) add_new(*newer->Logic());
    if (auto *older = dynamic_cast<CLogDrvConf *>(page); older && older->Logic()) add_new(*older->Logic());
  }
  // One argument in eight declines, so apply#0 answers No and apply#1 answers Yes.
  user.confirm = arg % 8 != 0;
  // Marks the journal before the press, so the checks see only the commands that came with this
  // Apply.
  const uint64_t mark = walk::JournalMark(clienttest::RealServer::dir.file("sim.sock"));
  const size_t boxes = user.texts.size();
  clienttest::Press(*apply);
  Settle();
  // The data folder's trouble has to last through the write, and has to be gone before later steps
  // run.
  EndFolderTrouble();
  // A new configuration written the same as the one held leaves the
  // controller as it was.
  plan.may_leave_as_is = plan.clears && WroteNewConfiguration(mark);
  CheckWrite("Apply", before, plan, boxes, mark);
  // CheckWrite makes its own outcome and may turn silence into a written plan. This one keeps just
  // what was said, which is what the comparison with the previous Apply needs.
  const walk::Outcome now = Said(boxes, mark);
  if (const std::string repeated = walk::RepeatedBox(last_apply, now, anything_since_apply); !repeated.empty())
    broken += "step " + std::to_string(step_index + 1) + ": " + repeated + "\n";
  last_apply = now;
  anything_since_apply = false;
}

bool HostWalk::WroteNewConfiguration(uint64_t journal_mark) {
  constexpr int kCreateNewConfiguration = 192;
  const auto journal = walk::ReadJournal(clienttest::RealServer::dir.file("sim.sock"), journal_mark);
  // A refused command does not count, and a journal that cannot be read gives false.
  return journal && std::any_of(journal->begin(), journal->end(), [](const walk::JournalEntry &e) {
           return e.SubOpcode() == kCreateNewConfiguration && e.status == 0;
         });
}

// Turns the boxes shown since boxes_before, and the journal since its mark, into what the program
// told the user. The first box with a clear meaning decides; later ones only add to the joined
// text.
walk::Outcome HostWalk::Said(size_t boxes_before, uint64_t journal_mark) {
  walk::Outcome o;
  bool failed = false;
  for (size_t i = boxes_before; i < user.texts.size(); ++i) {
    const std::string &t = user.texts[i];
    o.box += (o.box.empty() ? "" : " | ") + t;
    if (o.told != walk::Told::kNothing) continue;
    if (Has(t, "could not be written back")) {
      o.told = walk::Told::kMayHoldNothing;
      const size_t at = t.find("It is saved in ");
      // The path stands between "It is saved in ", which is 15 characters long, and ": Open". If
      // the second part is missing, the rest of the text is taken.
      if (at != std::string::npos) o.saved_copy = t.substr(at + 15, t.find(": Open", at) - at - 15);
    } else if (t == kNothingToWrite || t == kNothingTaken) {
      // Nothing changed and the wizard stays: as a step with nothing to do
      // (the box comes again at the next Apply while the plan is the same).
      continue;
    } else if (Has(t, "has been written back") || t == kHeldNotRead || t == kHeldNotKept) {
      o.told = walk::Told::kNothingChanged;
    } else if (Has(t, "has changed since") || Has(t, "has been closed: the configuration the controller holds")) {
      o.told = walk::Told::kChangedByOther;
    } else if (t.rfind(kCreateFailed, 0) == 0 || Has(t, "Error returned by firmware")) {
      // Only noted here, since a bare firmware error may be followed by a box that tells what
      // became of the configuration. If none does, it is read after the loop as nothing changed.
      failed = true;
    }
  }
  o.wizard_open = Sheet() != nullptr;
  if (o.told == walk::Told::kNothing && failed) o.told = walk::Told::kNothingChanged;
  if (const auto journal = walk::ReadJournal(clienttest::RealServer::dir.file("sim.sock"), journal_mark)) {
    for (const walk::JournalEntry &e : *journal) {
      if (std::getenv("KIV_INTERFERENCE_TRACE") && IsConfigurationWrite(e) && e.status != 0)
        std::fprintf(stderr, "  refused: sub-opcode %d status %x %s\n", e.SubOpcode(), e.ControllerStatus(), e.why.c_str());
    }
    // A disk that failed after the program read the controller explains a
    // plan on it being refused as not available (the commit does not look
    // at failures; the write goes back and the box says so).
    std::set<uint16_t> explained = {kRefusal};
    if (failed_since_read) explained.insert(kNotAvailable);
    o.refused = walk::UnexplainedRefusals(*journal, IsConfigurationWrite, explained);
  }
  return o;
}

void HostWalk::CheckWrite(const char *what, const walk::Holding &before, const walk::Plan &plan,
                          size_t boxes_before, uint64_t journal_mark) {
  walk::Outcome outcome = Said(boxes_before, journal_mark);
  // Silent and closed: the program acts as after a written plan.
  if (outcome.told == walk::Told::kNothing && user.confirm && !outcome.wizard_open) outcome.told = walk::Told::kWritten;
  const walk::Moment m{read, before, Pci0()};
  const std::vector<std::string> violations = walk::Violations(m, plan, outcome);
  if (std::getenv("KIV_INTERFERENCE_TRACE"))
    std::fprintf(stderr, "  %s told: %s (plan: %zu added, %zu changed%s), %zu broken\n", what, walk::Name(outcome.told),
                 plan.added.size(), plan.changed.size(), plan.clears ? ", clears" : "", violations.size());
  if (violations.empty()) return;
  // Text in broken is also what makes Walk stop after this step.
  broken += "step " + std::to_string(step_index + 1) + " (" + what + "):\n";
  for (const std::string &v : violations) broken += "  " + v + "\n";
  broken += "  read:   " + walk::Describe(m.read) + "\n  before: " + walk::Describe(m.before) +
            "\n  after:  " + walk::Describe(m.after) + "\n";
}

void HostWalk::Clear(uint64_t arg) {
  if (app->m_Wizard || !clienttest::MenuItemEnabled(Frame(), cmd::kClearConfiguration)) return;
  read = Pci0();
  failed_since_read = false;
  walk::Plan plan;
  // Every drive is entered as one that may go, whichever rows are selected in the dialog.
  for (const walk::LogicalDrive &d : read.drives) plan.deleted.insert(d.number);
  plan.changes_spares = true;
  user.clear_rows = arg;
  // The answer uses the bits from 32 up, apart from those that select rows. 0x100000003 selects
  // the first two rows and confirms, while a plain 3 selects them and declines.
  user.confirm = (arg >> 32) % 8 != 0;
  const uint64_t mark = walk::JournalMark(clienttest::RealServer::dir.file("sim.sock"));
  const size_t boxes = user.texts.size();
  clienttest::ChooseMenuItemIfOffered(Frame(), cmd::kClearConfiguration);
  Settle();
  EndFolderTrouble();
  const walk::Outcome o = Said(boxes, mark);
  walk::Outcome outcome = o;
  if (outcome.told == walk::Told::kNothing && user.confirm) outcome.told = walk::Told::kWritten;
  // No wizard stands between reading and writing here, so one reading serves as both read and
  // before.
  const walk::Moment m{read, read, Pci0()};
  // A Clear that deletes nothing (no array chosen, or declined) says nothing.
  if (outcome.told == walk::Told::kWritten && m.after.SameConfiguration(m.before)) outcome.told = walk::Told::kNothing;
  const std::vector<std::string> violations = walk::Violations(m, plan, outcome);
  if (violations.empty()) return;
  broken += "step " + std::to_string(step_index + 1) + " (Clear):\n";
  for (const std::string &v : violations) broken += "  " + v + "\n";
}

void HostWalk::Save() {
  if (!clienttest::MenuItemEnabled(Frame(), cmd::kSaveConfiguration)) return;
  user.file = ShellTest::dir.file("walk.kcf");
  user.confirm = true;
  std::error_code error;
  // The old file is removed first, so finding one afterwards proves that this step wrote it.
  std::filesystem::remove(user.file, error);
  const walk::Holding held = Pci0();
  clienttest::ChooseMenuItemIfOffered(Frame(), cmd::kSaveConfiguration);
  Settle();
  // The file and the holding it was made from are set together: Open builds its expected plan from
  // the holding, and a mismatch would report faults that are not there.
  if (std::filesystem::exists(user.file)) saved = user.file, saved_holding = held;
}

void HostWalk::Open(uint64_t arg) {
  // Does nothing until a Save step has written a file.
  if (saved.empty() || app->m_Wizard || !clienttest::MenuItemEnabled(Frame(), cmd::kOpenConfiguration)) return;
  read = Pci0();
  failed_since_read = false;
  // Reset as in OpenWizard, because the opened file may leave a wizard whose Apply will use these
  // notes.
  chosen_spares.clear();
  spares_touched = false;
  walk::Plan plan;
  plan.clears = true;
  for (const walk::LogicalDrive &d : saved_holding.drives) plan.added.push_back({d.raid, d.members});
  plan.changes_spares = true;
  user.file = saved;
  user.confirm = arg % 8 != 0;
  const uint64_t mark = walk::JournalMark(clienttest::RealServer::dir.file("sim.sock"));
  const size_t boxes = user.texts.size();
  clienttest::ChooseMenuItemIfOffered(Frame(), cmd::kOpenConfiguration);
  Settle();
  EndFolderTrouble();
  // An opened file's plan waits in the wizard for its Apply.
  if (Sheet()) return;
  walk::Outcome outcome = Said(boxes, mark);
  const walk::Holding after = Pci0();
  // Silence alone is not read as a write here, since the user may have declined; the configuration
  // must also differ from the one read.
  if (outcome.told == walk::Told::kNothing && !after.SameConfiguration(read)) outcome.told = walk::Told::kWritten;
  const std::vector<std::string> violations = walk::Violations({read, read, after}, plan, outcome);
  if (violations.empty()) return;
  broken += "step " + std::to_string(step_index + 1) + " (Open):\n";
  for (const std::string &v : violations) broken += "  " + v + "\n";
}

void HostWalk::RaiseEvent(const std::vector<std::string> &simctl) {
  // Counted before the event is raised, since it could arrive while the command is still
  // returning.
  const size_t rows = EventRows();
  std::string said;
  if (SimCtl(simctl, &said) != 0) return;
  // The event reaches the program through kivdrvd's monitor and kivevent;
  // its handling posts the views' refresh (with the row), which runs here.
  Pump([&] { return EventRows() > rows; });
  Settle();
}

void HostWalk::Scan() {
  // There is no test for an open wizard, unlike in Clear and Open, so a scan can run beneath one,
  // as the named walk ScanDuringExpandArray needs.
  if (!clienttest::MenuItemEnabled(Frame(), cmd::kScanDevices)) return;
  user.confirm = true;
  clienttest::ChooseMenuItemIfOffered(Frame(), cmd::kScanDevices);
}

// Another client's RAID 0 on a free disk, numbered as the lowest number free.
void HostWalk::OtherAdds(uint64_t arg) {
  const walk::Holding h = Pci0();
  std::vector<walk::Address> free;
  for (const auto &[a, state] : h.device_states)
    if (state != "dead" && !h.IsSpare(a) && !h.DriveWithMember(a) && a[1] != 6) free.push_back(a);
  // With drives 0, 1 and 3 held, the new one gets number 2. Numbers end at 31, so a controller
  // with all of them taken is left alone.
  int number = 0;
  while (h.Drive(number)) ++number;
  if (free.empty() || number > 31) return;
  const walk::Address a = free[arg % free.size()];
  constexpr uint8_t kNew = 1, kStripeCode = 8, kCacheLineCode = 8;
  constexpr uint16_t kInventedDevice = 0xFFFF;
  // Describes one disk, one logical drive and that drive's single member, and sends them over the
  // second connection. The program under test learns nothing of it from this step.
  common::stream::Writer out;
  out.Device(kNew, kInventedDevice, kOtherDriveBlocks, 0, uint8_t(a[0]), uint8_t(a[1]), 0);
  out.Head(0, kNew, uint16_t(number), kOtherDriveBlocks, 1, kStripeCode, kCacheLineCode, 0, kOtherDriveBlocks);
  out.AddMember(kNew, kInventedDevice, 0);
  other->CreateNewConf(out.Bytes());
}

void HostWalk::OtherDeletes(uint64_t arg) {
  const walk::Holding h = Pci0();
  // Keeps the remainder below from dividing by zero.
  if (h.drives.empty()) return;
  // The argument picks a position in the list, not a drive number: with drives 0 and 2 held,
  // argument 1 deletes drive 2.
  other->DeleteRaidDev(uint16_t(h.drives[arg % h.drives.size()].number));
}

void HostWalk::OtherSpare(uint64_t arg) {
  const walk::Holding h = Pci0();
  std::vector<walk::Address> free;
  // Takes the same disks as OtherAdds: not dead, not a spare and not a member of a drive.
  for (const auto &[a, state] : h.device_states)
    if (state != "dead" && !h.IsSpare(a) && !h.DriveWithMember(a) && a[1] != 6) free.push_back(a);
  if (free.empty()) return;
  const walk::Address a = free[arg % free.size()];
  other->MakePhysDevHotspare(0, uint8_t(a[0]), uint8_t(a[1]));
}

// The next commands of a kind refused: count 1 to 3, after 0 to 2 let
// through. A write is a new configuration (192), an added one (196), an
// expansion (199, or 198 on older firmware), a deletion (193) or a
// device's state (130).
void HostWalk::Inject(int sub_opcode, uint64_t arg) {
  static constexpr int kWrites[] = {192, 192, 196, 199, 198, 193, 130};
  // 192 stands twice in the list and so comes up twice as often as the others. 0x30000 gives index
  // 3, the expansion 199, and 0x40200 gives index 4, 198.
  if (sub_opcode < 0) sub_opcode = kWrites[(arg >> 16) % std::size(kWrites)];
  // The count comes from the whole argument and the skip from the bits from 8 up. 0x102 is 258,
  // which divides by 3, so one command is refused after one was let through; 0x100 refuses two
  // after one.
  SimCtl({"inject", "pci0", "sub-opcode", std::to_string(sub_opcode), std::to_string(kRefusal), "--count",
          std::to_string(arg % 3 + 1), "--skip", std::to_string((arg >> 8) % 3)});
}

// Until the next Apply, Open or Clear.
void HostWalk::FolderTrouble(walk::DataFolderTrouble::Kind kind) { folder_trouble.Begin(kind, ShellTest::data); }

} // namespace hostinterference
