/*
 * Runs one disposable world: Begin starts the server stack and the program on one controller, then
 * the event forwarder, and End takes it all down again. While a step runs, the program's boxes and
 * dialogs come to Answers, which records them and replies at once from fields the step has set.
 * OtherClient writes to the same server over its own connection. The World's readers ask the
 * simulated host directly, or read the log viewer's rows, so a walk can compare the program's
 * words with the real state.
 */
#include "tests/clients/san_interference_tests/san_world.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <algorithm>

#include "clients/san/shell/list_output_frame.h"
#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "tests/clients/support/user_path.h"
#include "tests/events/daemon_process.h"
#include "tests/support/ports.h"
#include "vxllib/vxl_exchange.h"

namespace saninterference {

namespace {

// The records the other writer sends.
constexpr uint8_t kNewState = 1;
// AddDrive puts this id in both the device record and the member record, so the two must stay
// equal.
constexpr uint16_t kInventedDevice = 0xFFFF;
constexpr uint8_t kStripeCode = 8;
constexpr uint8_t kCacheLineCode = 8;
// How long the host's clock moves to finish a rebuild at a time (the
// scenario's rates finish one of any of its drives in far less).
constexpr uint32_t kSettleStepMs = 600000;

bool Usable(const QAbstractButton *b) { return b && b->isVisible() && b->isEnabled(); }

} // namespace

// World keeps a pointer to the element it is given; the static vector keeps that pointer valid for
// as long as any world runs.
const std::vector<SimController> &Controllers() {
  static const std::vector<SimController> all = {
      {"s2068", 0, true}, {"s1900", 1, true}, {"s1810", 2, true}, {"o1635", 3, false}};
  return all;
}

std::string ScenarioPath() {
  return kivtest::source_dir() + "/tests/clients/san_interference_tests/interference.json";
}

// ---- Answers ----

int Answers::ShowBox(const plat::BoxRequest &request) {
  {
    // The lock covers the recording only. The answer fields read below are not under it, so a step
    // sets them before it lets the program act.
    std::lock_guard<std::mutex> hold(lock_);
    shown_.push_back({request, std::this_thread::get_id() == ui_});
  }
  switch (request.buttons) {
  case plat::BoxButtons::YesNo:
  case plat::BoxButtons::YesNoCancel:
    if (request.text.find("retry the reset") != std::string::npos) return busy_retry;
    // rfind with position 0 matches only at the start of the text, so a box that merely quotes
    // this warning further on does not set the flag.
    if (request.text.rfind("WARNING:\nDuring Edit Configuration", 0) == 0) edit_warned = true;
    return plat::IDYES;
  // Offers to try again are declined, so a failed operation ends here instead of bringing up the
  // same box again.
  case plat::BoxButtons::RetryCancel: return plat::IDCANCEL;
  case plat::BoxButtons::AbortRetryIgnore: return plat::IDABORT;
  default: return plat::IDOK;
  }
}

std::optional<std::string> Answers::ChooseFile(const plat::FileChoice &) {
  std::optional<std::string> chosen = file;
  // A file answers one choice only; a second file dialog in the same step gets nullopt, as if the
  // user had cancelled.
  file.reset();
  return chosen;
}

int Answers::RunDialog(QDialog &dialog) {
  const std::string name = dialog.objectName().toStdString();
  {
    std::lock_guard<std::mutex> hold(lock_);
    dialogs_.push_back(name);
  }
  // Shown as its own loop would show it: modal, at the size it opens at.
  const bool was_modal = dialog.testAttribute(Qt::WA_ShowModal);
  // Qt applies this attribute when a window is shown, so it is set before show() and put back only
  // after the dialog is hidden.
  dialog.setAttribute(Qt::WA_ShowModal, true);
  dialog.show();
  if (name == "CWarningDlg") {
    auto *box = dialog.findChild<QLineEdit *>("idc1841");
    if (box) clienttest::TypeInto(*box, QString::fromStdString(word));
    // Case is ignored: "YES" and "yes" both confirm, while "y" or an empty word does not, though
    // OK is pressed either way.
    const bool yes = QString::fromStdString(word).compare("yes", Qt::CaseInsensitive) == 0;
    if (yes) {
      confirmed = true;
      // Runs before OK is pressed, so whatever the step does here has happened by the time the
      // program acts on the confirmation.
      if (on_confirm) on_confirm();
    }
    clienttest::Press(dialog, "OK");
  } else if (name == "CConfigMethodDlg" && method) {
    method(dialog);
  } else if (name == "CExpansionMethodDlg" && expansion) {
    expansion(dialog);
  } else if (name == "CConfyraDetails" || name == "CStartAssistDlg") {
    if (auto *b = clienttest::FindButton(dialog, name == "CConfyraDetails" ? "OK" : "No"); Usable(b))
      clienttest::Press(*b);
  }
  // Status windows and anything else: closed as they opened.
  const int result = dialog.result();
  // The result is read before this, and no event loop of the dialog's own is run: the presses
  // above must have set it.
  if (dialog.isVisible()) dialog.hide();
  dialog.setAttribute(Qt::WA_ShowModal, was_modal);
  return result;
}

std::vector<Answers::Shown> Answers::Boxes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return shown_;
}

size_t Answers::BoxCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return shown_.size();
}

std::vector<std::string> Answers::Dialogs() const {
  std::lock_guard<std::mutex> hold(lock_);
  return dialogs_;
}

// ---- The other writer ----

OtherClient::OtherClient(uint16_t data_port, const std::string &user, const std::string &password) {
  context_.data_port = data_port;
  context_.current_server_address = clienttest::Address("127.0.0.1");
  link_ = std::make_unique<san::CServerConnection>(context_);
  signed_on_ = link_->Login(user, password, 1) == 0;
  link_->m_NewInterface = 1;
}

OtherClient::~OtherClient() {
  if (link_) link_->Disconnect();
}

int OtherClient::AddDrive(uint8_t controller, const ki::Address &disk, uint32_t blocks, int number) {
  // The link's calls take no controller number, so each write sets it in the context first.
  context_.current_controller = controller;
  common::stream::Writer out;
  // Only the first two parts of the address are sent. The same block count goes into the device
  // record and both sizes of the head, so the drive fills the disk.
  out.Device(kNewState, kInventedDevice, blocks, controller, uint8_t(disk[0]), uint8_t(disk[1]), 0);
  out.Head(san::kRaid0, kNewState, uint16_t(number), blocks, 1, kStripeCode, kCacheLineCode, 0, blocks);
  out.AddMember(kNewState, kInventedDevice, 0);
  return link_->CreateNewConf(out.Bytes());
}

int OtherClient::DeleteDrive(uint8_t controller, int number) {
  context_.current_controller = controller;
  return link_->DeleteRaidDev(uint16_t(number));
}

int OtherClient::MakeSpare(uint8_t controller, const ki::Address &disk, uint32_t blocks) {
  context_.current_controller = controller;
  common::stream::Writer out;
  // A lone device record, with no head or member, since a spare belongs to no logical drive here.
  out.Device(common::stream::kHotSpareState, kInventedDevice, blocks, controller, uint8_t(disk[0]), uint8_t(disk[1]),
             0);
  return link_->CreateNewConf(out.Bytes());
}

// ---- The world ----

World::World() { context.interaction = &answers; }

World::~World() { End(); }

bool World::Begin(const SimController &c) {
  // Set before anything starts, so that End also clears up after a Begin that failed halfway.
  current_ = &c;
  WizardProgram::Start(ScenarioPath());
  // A fatal assertion in a helper returns from that helper only, so each stage is checked here
  // before the next builds on it.
  if (HasFatalFailure()) return false;
  ChooseController(c.number);
  if (HasFatalFailure()) return false;
  StartEvents();
  return !HasFatalFailure();
}

void World::End() {
  // Makes a second call harmless, as when the destructor follows an explicit End.
  if (!current_) return;
  current_ = nullptr;
  // The clients go before the servers they are connected to: first the other writer, then the
  // event forwarder, then the stack.
  other_.reset();
  if (kivevent_) kivevent_->stop();
  kivevent_.reset();
  WizardProgram::TearDown();
}

void World::StartEvents() {
  // The monitor fetches the controllers' events every second.
  const int fd = kivtest::connect_loopback(server.ipc_port());
  ASSERT_GE(fd, 0) << "no connection to kivdrvd";
  std::array<uint8_t, proto::TraceIntervalRecord::kSize> interval{};
  interval[4] = 1;
  const uint32_t rc = vxl::vxl_ioctl(fd, proto::QRCIOC_SETTRACEINTERVAL, interval.data());
  ::close(fd);
  // Checked after the close, so a failure here does not leave the socket open.
  ASSERT_EQ(rc, 0u) << "the monitor's interval";
  kivevent_ = std::make_unique<evtest::ProgramGroup>(
      "kivevent",
      std::vector<std::string>{"-g", std::to_string(server.ipc_port()), "-s", "1", "-k", "0", "-e",
                               std::to_string(app->Listener()->ListeningPort()), "-i", "0", "-h", "127.0.0.1"},
      server.dir.path());
}

ki::Holding World::Holding() {
  const std::optional<ki::Holdings> all = ki::ReadHoldings(server.dir.file("sim.sock"));
  EXPECT_TRUE(all.has_value()) << "the simulated host does not answer";
  if (!all || !current_) return {};
  const auto found = all->find(current_->id);
  EXPECT_NE(found, all->end()) << current_->id;
  // A failed read is reported through EXPECT and yields an empty holding, so the caller goes on
  // and must not take empty as proof that nothing is configured.
  return found == all->end() ? ki::Holding{} : found->second;
}

std::map<ki::Address, uint32_t> World::DiskBlocks() {
  std::map<ki::Address, uint32_t> out;
  const nlohmann::json status = Control({{"cmd", "status"}});
  for (const nlohmann::json &u : status["units"]) {
    if (u["id"] != current_->id) continue;
    for (const nlohmann::json &d : u["devices"])
      if (d["type"] == 0 && d["present"] == true)
        out[{d["address"][0].get<int>(), d["address"][1].get<int>(), d["address"][2].get<int>()}] =
            d["blocks"].get<uint32_t>();
  }
  return out;
}

uint64_t World::JournalMark() { return ki::JournalMark(server.dir.file("sim.sock")); }

std::vector<ki::JournalEntry> World::JournalSince(uint64_t mark) {
  // No answer from the host gives an empty list, the same as no entries since the mark.
  return ki::ReadJournal(server.dir.file("sim.sock"), mark).value_or(std::vector<ki::JournalEntry>{});
}

bool World::SettleOperations() {
  bool rebuilt = false;
  // Looks before each step, so an idle host's clock is not moved at all. Ten steps of 600000 ms
  // bound the wait at 6000000 ms of host time, and a rebuild on any controller counts, not just
  // the current one.
  for (int i = 0; i < 10; ++i) {
    bool running = false;
    const nlohmann::json status = Control({{"cmd", "status"}});
    for (const nlohmann::json &u : status["units"])
      for (const nlohmann::json &d : u["logical_drives"])
        if (d["operation"] == "rebuild") running = true;
    if (!running) return rebuilt;
    Control({{"cmd", "step"}, {"ms", kSettleStepMs}});
    rebuilt = true;
  }
  return rebuilt;
}

size_t World::EventRows() const {
  const san::CListOutputFrame *viewer = app->LogViewer();
  return viewer ? viewer->ListControl()->Model().Rows().size() : 0;
}

// after_rows is an EventRows count taken before the step: with 5, rows 0 to 4 are skipped and the
// search starts at index 5, so an older event with the same code does not match.
bool World::EventShown(uint32_t code, size_t after_rows) const {
  const san::CListOutputFrame *viewer = app->LogViewer();
  if (!viewer) return false;
  const std::vector<common::EventRow> &rows = viewer->ListControl()->Model().Rows();
  for (size_t i = after_rows; i < rows.size(); ++i) {
    uint32_t id = 0;
    if (common::UserIdFromIdText(rows[i].cells[0], &id) && id == code) return true;
  }
  return false;
}

OtherClient &World::Other() {
  // Signed on once and reused until End, so later writes in the run share one session.
  if (!other_) other_ = std::make_unique<OtherClient>(server.data_port(), viewtest::ServerStack::kAdmin, server.password);
  return *other_;
}

} // namespace saninterference
