// The Global Status view's records: the group load, the accessors, the
// probes and their merge, and the controller combo it fills.
#include "clients/san/shell/global_status.h"

#include <QScrollBar>
#include <algorithm>
#include <atomic>

#include "clients/common/shell/context_help.h"
#include "clients/common/link/server_names.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/server_groups_dlg.h"
#include "clients/san/shell/shell_images.h"
#include "clients/san/shell/status_popups.h"

namespace san {
namespace {

// Counts live views, so Exists can answer without a pointer to one.
std::atomic<int> g_views{0};

CControllerCombo *FrameCombo() {
  CClientApp &app = App();
  return app.m_pFrame ? app.m_pFrame->GetControllerCombo() : nullptr;
}

// The combo without items, entries or selection; m_nControllerIndex 0.
void EmptyControllerCombo() {
  if (CControllerCombo *combo = FrameCombo()) combo->Clear();
  App().m_nControllerIndex = 0;
}

} // namespace

CGlobalStatus::CGlobalStatus(QWidget *parent) : QAbstractScrollArea(parent) {
  ++g_views;
  setObjectName("CGlobalStatus");
  setWindowTitle("Global Status View");
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  verticalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setPageStep(120 / StatusGrid::kScrollStep);
  common::SetHelpContext(this, kGlobalStatusHelpId);
  nameFont_ = QFont("Sans Serif");
  nameFont_.setPixelSize(13);
  markFont_ = QFont("Sans Serif");
  markFont_.setPixelSize(20);
  markFont_.setWeight(QFont::ExtraBold);
  nameBar_ = SanBitmap(221);
  serverPicture_ = SanBitmap(208);
  classPlate_ = SanBitmap(274);
  plateTab_ = SanBitmap(275);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

CGlobalStatus::~CGlobalStatus() {
  timer_.stop();
  // Probe threads still running end by themselves; their results wait in
  // ProbeResults.
  probes_.DetachAll();
  --g_views;
}

bool CGlobalStatus::Exists() { return g_views.load() > 0; }

void CGlobalStatus::Create() {
  LoadServerGroup();
  Layout();
  timer_.start(kTimerMs);
}

// Selection ids carry server indexes in their upper half, so they go together with the records
// they refer to.
void CGlobalStatus::DeleteServers() {
  selection_.clear();
  servers_.clear();
}

// Replaces the list and starts probing without waiting for answers; AwaitFirstProbes later does
// the waiting, merging and first selection. A missing group or one without hosts ends the load
// early with no servers listed.
void CGlobalStatus::LoadServerGroup() {
  ++load_count_;
  initialSelectionDone_ = false;
  // Held true during the load so that a call to AwaitFirstProbes returns at once; it turns false
  // when the probes have been started.
  firstProbesAwaited_ = true;
  DeleteServers();
  // No server of the new list is current until one answers (the initial
  // selection) or the user picks one: an index kept from the last list
  // names another server, or none.
  CClientApp &app = App();
  app.SetCurrentServer(kNoServer);
  app.m_nController = 0;
  {
    // Probe threads share ProbeResults, so results left from the previous list are dropped under
    // its lock.
    std::lock_guard<std::mutex> hold(ProbeResults().lock);
    ProbeResults().records.clear();
  }
  const common::ServerGroupTable &table = app.settings.servers;
  if (table.groups.empty() || table.current_group.empty()) {
    if (!app.DefineServerGroups()) return;
    if (table.groups.empty() || table.current_group.empty()) return;
  }
  const common::ShownHosts shown = common::CurrentGroupHosts(table, kAllServers);
  if (shown.kind == common::ShownHosts::kEmptyGroup) EmptyControllerCombo();
  if (shown.kind != common::ShownHosts::kHosts) return;
  AddGroupHosts(shown.hosts);
  nextProbe_ = 0;
  StartProbeThreads();
  // The servers show (pending) before their probes are waited on: the
  // frame is not left unpainted for the wait.
  firstProbesAwaited_ = false;
  Layout();
  viewport()->update();
}

// Does its work once per load, until LoadServerGroup clears the flag again. Merging must precede
// selecting: SelectInitialServer looks for an online record, and the probed states arrive through
// the merge.
void CGlobalStatus::AwaitFirstProbes() {
  if (firstProbesAwaited_) return;
  firstProbesAwaited_ = true;
  CClientApp &app = App();
  // The limit grows with the number of threads still running. Answers that miss it stay in
  // ProbeResults for a later merge.
  probes_.WaitAll(kLoadWaitMs + kLoadWaitPerThreadMs * uint32_t(probes_.Running()), app.Clock());
  {
    std::lock_guard<std::mutex> hold(ProbeResults().lock);
    MergeProbeResults();
  }
  SelectInitialServer();
  app.SetCurrentServer(app.m_nServer);
  Layout();
  viewport()->update();
}

// Hosts that resolve to the same address share one record: if entries a and b give one address,
// only a is added and its text is kept.
void CGlobalStatus::AddGroupHosts(const std::vector<std::string> &hosts) {
  for (const std::string &host : hosts) {
    const uint32_t address = ResolveServerAddress(host);
    if (FindServerByAddress(address) == -1) AddServer(address, host);
  }
}

uint32_t CGlobalStatus::ResolveServerAddress(const std::string &entry) {
  const uint32_t address = common::ResolveHostText(entry);
  if (address != common::kUnresolvedHost) App().RecordServerName(address, entry);
  return address;
}

void CGlobalStatus::AddServer(uint32_t address, const std::string &entry) {
  auto record = std::make_unique<CServerStatus>(address);
  record->probeState = kProbePending;
  record->entry = entry;
  servers_.push_back(std::move(record));
  EmptyControllerCombo();
}

// Null for an index outside the list; the accessors below rely on this to turn a stale index into
// a default value or no action. The pointer lasts until DeleteServers runs, since adding servers
// moves the owning pointers and not the records.
CServerStatus *CGlobalStatus::Server(int i) {
  return i >= 0 && size_t(i) < servers_.size() ? servers_[size_t(i)].get() : nullptr;
}

const CServerStatus *CGlobalStatus::Server(int i) const {
  return i >= 0 && size_t(i) < servers_.size() ? servers_[size_t(i)].get() : nullptr;
}

// A recorded name wins over the text the server was listed under. An unknown index gives an empty
// string.
std::string CGlobalStatus::GetServerName(int i) const {
  std::string name;
  const CServerStatus *s = Server(i);
  if (s && !App().LookupServerName(s->address, &name)) name = s->entry;
  return name;
}

uint32_t CGlobalStatus::GetServerAddress(int i) const {
  const CServerStatus *s = Server(i);
  return s ? s->address : 0;
}

int CGlobalStatus::FindServerByAddress(uint32_t address) const {
  for (size_t i = 0; i < servers_.size(); ++i)
    if (servers_[i]->address == address) return int(i);
  return -1;
}

int CGlobalStatus::GetServerLoginIndex(int i) const {
  const CServerStatus *s = Server(i);
  return s ? s->loginIndex : 0;
}

void CGlobalStatus::SetServerLoginIndex(int i, int index) {
  if (CServerStatus *s = Server(i)) s->loginIndex = uint8_t(index);
}

CControllerActivity CGlobalStatus::GetControllerActivity(int i, int c) const {
  const CServerStatus *s = Server(i);
  if (!s || c < 0 || c >= kMaxControllerEntries) return CControllerActivity::Zero();
  return s->activity[size_t(c)];
}

void CGlobalStatus::SetControllerActivity(int i, int c, uint8_t long_operation) {
  if (CServerStatus *s = Server(i); s && c >= 0 && c < kMaxControllerEntries)
    s->activity[size_t(c)].longOperation = long_operation;
}

void CGlobalStatus::SetControllerInitActivity(int i, int c, uint8_t init_running) {
  if (CServerStatus *s = Server(i); s && c >= 0 && c < kMaxControllerEntries)
    s->activity[size_t(c)].initRunning = init_running;
}

void CGlobalStatus::NoteEventArrival(int i, const sockaddr_in &peer) {
  CServerStatus *s = Server(i);
  if (!s) return;
  if (s->lastEventTime == 0) s->lastEventPeer = peer;
  s->lastEventTime = uint32_t(App().Clock().WallSeconds());
}

void CGlobalStatus::MarkOffline(int i) {
  if (CServerStatus *s = Server(i)) {
    s->probeState = kProbeOffline;
    s->osName.clear();
    viewport()->update();
  }
}

std::vector<uint32_t> CGlobalStatus::Addresses() const {
  std::vector<uint32_t> addresses;
  for (const auto &s : servers_) addresses.push_back(s->address);
  return addresses;
}

ProbeSettings CGlobalStatus::CurrentProbeSettings(bool ui_thread) const {
  CClientApp &app = App();
  ProbeSettings settings;
  settings.data_port = app.Context().data_port;
  settings.naming = {app.Brand().edition, app.Brand().product_title};
  // Boxes belong to the UI thread, so probe threads get a null interaction.
  settings.interaction = ui_thread ? app.Interaction() : nullptr;
  return settings;
}

void CGlobalStatus::StartProbeThreads() { probes_.Start(Addresses(), &nextProbe_, CurrentProbeSettings(false)); }

// Moves waiting results into the servers with matching addresses, then discards them all. The
// caller must hold ProbeResults().lock, as AwaitFirstProbes does; a std::mutex cannot be locked
// twice by one thread, so it is not taken here.
bool CGlobalStatus::MergeProbeResults() {
  bool changed = false;
  for (const auto &result : ProbeResults().records) {
    const int i = FindServerByAddress(result->address);
    if (i < 0) continue; // a server the view no longer lists
    servers_[size_t(i)]->MergeProbeFields(*result);
    changed = true;
    RefreshControllerCombo(i);
  }
  ProbeResults().records.clear();
  return changed;
}

// Probes on the calling thread, blocking until ProbeServer returns, and writes straight into the
// view's record instead of through ProbeResults. An unknown index returns 0.
int CGlobalStatus::ProbeServerNow(int i) {
  CServerStatus *s = Server(i);
  if (!s) return 0;
  const int answered = ProbeServer(*s, CurrentProbeSettings(true));
  RefreshControllerCombo(i);
  viewport()->update();
  return answered;
}

bool CGlobalStatus::WaitForProbeThreads(uint32_t timeout_ms) {
  const bool ended = probes_.WaitAll(timeout_ms, App().Clock());
  probes_.DetachAll();
  return ended;
}

void CGlobalStatus::DeletePendingProbeResults() {
  std::lock_guard<std::mutex> hold(ProbeResults().lock);
  ProbeResults().records.clear();
}

// Picks the first online server, once per load. When none is online the done flag stays false, so
// a later call can try again.
void CGlobalStatus::SelectInitialServer() {
  if (servers_.empty() || initialSelectionDone_) return;
  for (size_t i = 0; i < servers_.size(); ++i) {
    if (servers_[i]->probeState != kProbeOnline) continue;
    // The upper 16 bits hold the server index: server 2 becomes 0x20000. The low half is 0, not
    // 0xFFFF, so Select goes on to make the server current.
    focusServer_ = int32_t(i << 16);
    selection_.clear();
    Select(uint32_t(focusServer_));
    initialSelectionDone_ = true;
    return;
  }
}

// Appends to selection_ without emptying it, so a caller wanting a single selection clears it
// first. Low bits of 0xFFFF, as in 0x2FFFF for server 2, mark the server selected but leave the
// current server and the combo alone.
void CGlobalStatus::Select(uint32_t id) {
  selection_.push_back(id);
  const int index = int(id >> 16);
  if (CServerStatus *s = Server(index)) s->selected = 1;
  if ((id & 0xFFFF) == 0xFFFF) return;
  CClientApp &app = App();
  if (index != app.m_nServer) {
    app.SetCurrentServer(index);
    app.m_nController = 0;
  }
  // The combo follows focusServer_, not id, so focusServer_ must be set before the call, as
  // SelectInitialServer does. A value of 0x20000 gives server 2; a negative one gives -1, which
  // empties the combo.
  FillControllerCombo(focusServer_ < 0 ? -1 : focusServer_ >> 16);
}

// Starts afresh on the server's first controller, whatever was current before. With no such server
// or an empty list, m_nController stays 0.
void CGlobalStatus::FillControllerCombo(int server) {
  CClientApp &app = App();
  CControllerCombo *combo = FrameCombo();
  if (combo) combo->Clear();
  app.m_nControllerIndex = 0;
  app.m_nController = 0;
  CServerStatus *s = Server(server);
  if (s && combo) {
    combo->SetEntries(s->display, int(s->displayCount));
    if (s->displayCount > 0) {
      app.m_nController = s->display[0].number;
      combo->setCurrentIndex(0);
    }
  }
  if (s) s->UpdateSummary();
  viewport()->update();
}

// Reloads the current server's list but keeps the current controller, matched by number because
// its position may shift. With controller 3 current and the list going from 1, 3 to 0, 1, 3, the
// position moves from 1 to 2. If 3 has gone, position 0 is taken and m_nController becomes that
// entry's number, or 0 for an empty list. Other servers are ignored, since the combo does not show
// them.
void CGlobalStatus::RefreshControllerCombo(int server) {
  CClientApp &app = App();
  CControllerCombo *combo = FrameCombo();
  const CServerStatus *s = Server(server);
  if (!s || server != app.m_nServer || !combo) return;
  const uint8_t current = app.m_nController;
  combo->Clear();
  combo->SetEntries(s->display, int(s->displayCount));
  int position = 0;
  for (uint32_t k = 0; k < s->displayCount; ++k)
    if (s->display[k].number == current) position = int(k);
  app.m_nControllerIndex = position;
  app.m_nController = s->displayCount ? s->display[size_t(position)].number : 0;
  if (s->displayCount) combo->setCurrentIndex(position);
}

} // namespace san
