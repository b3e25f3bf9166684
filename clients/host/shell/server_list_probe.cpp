// Filling the server records: the group load, the probes (threads and the
// user-interface thread's own), their merge, and the controller loads.
#include "clients/host/shell/server_list.h"

#include <algorithm>

#include "clients/common/link/server_names.h"
#include "clients/host/shell/server_groups_dlg.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/server_probe.h"

namespace host {

// Over-long text is turned away before any look-up. A failed look-up is not recorded in the name
// map, so GetServerName can fall back to the record's host text.
uint32_t ServerStatusList::ResolveServerAddress(const std::string &text) {
  if (text.size() > kMaxHostText) return CServerStatus::kUnresolved;
  const uint32_t address = resolve ? resolve(text) : common::ResolveHostText(text);
  if (address != CServerStatus::kUnresolved) App().m_ServerNames.Record(address, text);
  return address;
}

void ServerStatusList::AddServer(uint32_t address, const std::string &entry) {
  CServerStatus record;
  record.address = address;
  record.entry = entry;
  record.state = CServerStatus::kConnecting;
  {
    std::lock_guard<std::mutex> hold(lock_);
    servers_.push_back(record);
  }
  // Done after the lock is released, as are the other calls into the main frame.
  EmptyControllerCombo();
}

// Rebuilds the list from the current group: old records and results go first, then hosts are
// resolved and added, probes start, and a bounded wait collects the quick answers. Servers that
// answer later are merged by OnProbeTick.
void ServerStatusList::LoadServerGroup() {
  ++loads_;
  initial_selection_done_ = false;
  DeleteServers();
  // Results queued for the old list are dropped before the new probes start.
  DeletePendingProbeResults();
  // No server of the new list is current until one answers (the initial
  // selection) or the user picks one: an index kept from the last list
  // names another server, or none.
  CClientApp &app = App();
  app.m_CurrentServer = CClientApp::kNoServer;
  app.m_CurrentControllerPosition = 0;
  app.m_CurrentController = 0;
  common::ServerGroupTable table = app.ServerGroups();
  if (table.groups.empty() || table.current_group.empty()) {
    // The "Define Server Groups" dialog is offered; OK loads what it defined.
    CMainFrame *frame = app.MainFrame();
    CServerGroupsDlg dialog(app, frame ? frame->GetGroupCombo() : nullptr, frame);
    const bool ok = app.RunModal(dialog) == QDialog::Accepted;
    // Read again because OK in the dialog replaces the application's table; the copy taken above
    // is still the old one.
    table = app.ServerGroups();
    if (!ok || table.groups.empty() || table.current_group.empty()) return;
  }
  const common::ShownHosts shown = common::CurrentGroupHosts(table, kAllServers);
  if (shown.kind == common::ShownHosts::kEmptyGroup) EmptyControllerCombo();
  if (shown.kind != common::ShownHosts::kHosts) return;
  for (const std::string &host : shown.hosts) {
    const uint32_t address = ResolveServerAddress(host);
    // Two host texts that resolve to the same address share one record, which keeps the first text
    // as its entry. Merging by address depends on this.
    if (FindServerByAddress(address) == -1) AddServer(address, host);
  }
  // Must be reset before StartProbes, which continues from this index; a value left from the last
  // list would skip servers.
  next_probe_ = 0;
  StartProbes();
  plat::Clock &clock = app.m_Clock ? *app.m_Clock : plat::DefaultClock();
  // The limit grows with the number of threads running: 10 threads give 5000 + 2 * 10 = 5020 ms.
  // It is worked out after StartProbes, so it counts the new ones.
  probes_.WaitAll(kLoadWaitMs + kLoadWaitPerThreadMs * uint32_t(probes_.Running()), clock);
  {
    // MergeProbeResults expects this lock and takes lock_ inside it. Code that needs both must
    // keep that order to avoid a deadlock.
    std::lock_guard<std::mutex> hold(ProbeResults().lock);
    MergeProbeResults();
  }
  SelectFirstOnlineServer();
}

bool ServerStatusList::ProbesPending() const { return next_probe_ < GetServerCount(); }

// Addresses are copied out first, and each thread function captures its address and the port by
// value, so a running probe does not refer to the records or to this call's locals.
void ServerStatusList::StartProbes() {
  std::vector<uint32_t> addresses;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const CServerStatus &record : servers_) addresses.push_back(record.address);
  }
  const uint16_t port = App().m_DataPort;
  std::vector<size_t> failed;
  probes_.Start(
      addresses.size(), &next_probe_,
      [&](size_t i) -> std::function<void()> { return [address = addresses[i], port] { ServerPollThread(address, port); }; },
      &failed);
  // SetServerState takes lock_ itself, so this loop runs with the lock released.
  for (size_t i : failed) SetServerState(i, kServerUnreachable);
}

int ServerStatusList::MergeProbeResults() {
  std::vector<size_t> merged;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto &result : ProbeResults().records) {
      // Results are matched by address, not index, because the list may have been reloaded while
      // the probe ran.
      auto shown = std::find_if(servers_.begin(), servers_.end(),
                                [&](const CServerStatus &s) { return s.address == result->address; });
      if (shown == servers_.end()) continue; // a server the list no longer holds
      shown->MergeProbeFields(*result);
      merged.push_back(size_t(shown - servers_.begin()));
    }
  }
  ProbeResults().records.clear();
  // Waits until lock_ is released: PublishControllers reaches GetControllers, which locks it
  // again.
  for (size_t i : merged) PublishControllers(i);
  return int(merged.size());
}

bool ServerStatusList::OnProbeTick() {
  bool merged = false;
  {
    std::lock_guard<std::mutex> hold(ProbeResults().lock);
    if (!ProbeResults().records.empty()) merged = MergeProbeResults() > 0;
  }
  // Runs after the results lock is released. It does nothing once a first server has been chosen
  // for this load.
  if (merged) SelectFirstOnlineServer();
  // Probes of servers past the first 64 start as threads end, not only
  // when results were merged.
  if (merged || ProbesPending()) StartProbes();
  return merged;
}

bool ServerStatusList::WaitForProbeThreads(int timeout_ms) {
  plat::Clock &clock = App().m_Clock ? *App().m_Clock : plat::DefaultClock();
  // A negative timeout is raised to 0; converted directly, -1 would become a wait of 4294967295
  // ms.
  const bool ended = probes_.WaitAll(uint32_t(std::max(0, timeout_ms)), clock);
  // Threads still running are let go whether or not the wait succeeded; the result tells which it
  // was.
  probes_.DetachAll();
  return ended;
}

void ServerStatusList::DeletePendingProbeResults() {
  std::lock_guard<std::mutex> hold(ProbeResults().lock);
  ProbeResults().records.clear();
}

int ServerStatusList::Probe(size_t server) {
  const uint32_t address = GetServerAddress(server);
  // GetServerAddress answers 0 past the end, so the index is checked on its own before anything is
  // sent.
  if (server >= GetServerCount()) return 0;
  CServerStatus probed;
  probed.address = address;
  // The probe fills a local record with no lock held, so other threads can use the list while it
  // waits for the server.
  const int answered = probed.Probe(App());
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The list may have changed during the probe. If this index now belongs to another address,
    // the outcome is returned but not stored.
    if (server >= servers_.size() || servers_[server].address != address) return answered;
    servers_[server].MergeProbeFields(probed);
  }
  PublishControllers(server);
  return answered;
}

void ServerStatusList::LoadControllers(size_t server, std::span<const uint8_t> reply, const CServerConnection &link) {
  const uint32_t address = GetServerAddress(server);
  CServerStatus loaded;
  // The reply is decoded into a scratch record, and just the controller fields are copied below,
  // so the state, selection and event time of the real record survive.
  loaded.LoadControllers(reply, link);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (server >= servers_.size() || servers_[server].address != address) return;
    CServerStatus &record = servers_[server];
    record.summaries = loaded.summaries;
    record.entries = loaded.entries;
    record.count = loaded.count;
  }
  PublishControllers(server);
}

void ServerStatusList::CheckSilence(int64_t now) {
  CClientApp &app = App();
  const int64_t timeout = app.m_Settings.server_timeout;
  std::vector<sockaddr_in> silent;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (CServerStatus &record : servers_) {
      // A time of 0 means nothing to watch. With a timeout of 60 and a last event at 1000, the
      // server is still fine at 1060 and is reported at 1061.
      if (record.last_event_time == 0 || now - record.last_event_time <= timeout) continue;
      // Clearing the time keeps the next check from reporting again; a new event from the server
      // starts the watch afresh.
      record.last_event_time = 0;
      silent.push_back(record.event_sender);
    }
  }
  // The events go out after the lock is released, so their handling can use this list.
  for (const sockaddr_in &sender : silent) {
    proto::KivsEventInfo event; // command 25, every other field 0
    event.event_code = kServerSilentEvent;
    event.time = uint32_t(now);
    auto packet = proto::encode_fields(event);
    app.OnControllerEvent(&sender, packet.data(), packet.size());
  }
}

// ---- Selection and the main frame's controller list ----

void ServerStatusList::EmptyControllerCombo() {
  if (CMainFrame *frame = App().MainFrame()) frame->GetControllerCombo()->SetEntries({});
}

void ServerStatusList::FillControllerCombo(size_t server) {
  CClientApp &app = App();
  const std::vector<ControllerListEntry> list = GetControllers(server);
  if (CMainFrame *frame = app.MainFrame()) {
    frame->GetControllerCombo()->SetEntries(list);
    if (!list.empty()) frame->GetControllerCombo()->setCurrentIndex(0);
  }
  // Set even when there is no main frame, so the application's current controller matches the list
  // in both cases.
  app.m_CurrentControllerPosition = 0;
  app.m_CurrentController = list.empty() ? 0 : list[0].controller;
}

void ServerStatusList::PublishControllers(size_t server) {
  CClientApp &app = App();
  if (app.m_CurrentServer < 0 || size_t(app.m_CurrentServer) != server) return;
  CMainFrame *frame = app.MainFrame();
  if (!frame) return;
  CControllerComboBox *combo = frame->GetControllerCombo();
  // Refreshing the entries must not lose the user's place. Position 2 is restored while there are
  // at least 3 entries; with fewer, the index is left as SetEntries made it.
  const int kept = combo->currentIndex();
  combo->SetEntries(GetControllers(server));
  if (kept >= 0 && size_t(kept) < combo->entryCount) combo->setCurrentIndex(kept);
  combo->update();
}

void ServerStatusList::ClearSelection() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (CServerStatus &record : servers_) record.selected = 0;
  }
  selection_.clear();
}

void ServerStatusList::SelectTile(int32_t code) {
  selection_.push_back(code);
  const size_t server = ServerOfTile(code);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (server < servers_.size()) servers_[server].selected = 1;
  }
  // A code with low half 0xFFFF, such as kNoTile, names no server and stops here. TileOf(3) is
  // 0x00030000, so its low half is 0 and it goes on.
  if ((uint32_t(code) & 0xFFFF) == 0xFFFF) return;
  CClientApp &app = App();
  if (app.m_CurrentServer != int(server)) {
    app.m_CurrentServer = int(server);
    app.m_CurrentControllerPosition = 0;
    app.m_CurrentController = 0;
  }
  // Uses the focus, not code, so a caller that wants the new tile's controllers shown must set the
  // focus first.
  if (focus_ != kNoTile) FillControllerCombo(ServerOfTile(focus_));
}

void ServerStatusList::SelectFirstOnlineServer() {
  if (initial_selection_done_) return;
  std::optional<size_t> first;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Picks the lowest index that is online now, which need not be the server that answered first.
    for (size_t i = 0; i < servers_.size() && !first; ++i)
      if (servers_[i].state == kServerOnline) first = i;
  }
  if (!first) return;
  focus_ = TileOf(*first);
  ClearSelection();
  SelectTile(focus_);
  // Set after a server was found, so a call with none online leaves the choice open for a later
  // tick.
  initial_selection_done_ = true;
}

} // namespace host
