// The server records' accessors: each takes the list's lock and hands out
// copies; an index past the end answers the stated default.
#include "clients/host/shell/server_list.h"

#include <QWidget>

#include "clients/platform/clock.h"
#include "clients/platform/window_messages.h"

namespace host {

// Probe threads carry their own copies of address and port, so one that outlives the list does not
// need it.
ServerStatusList::~ServerStatusList() { probes_.DetachAll(); }

size_t ServerStatusList::GetServerCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return servers_.size();
}

// The copy stays valid after the lock is released, but it does not follow later merges or a
// reload.
std::optional<CServerStatus> ServerStatusList::Record(size_t server) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (server >= servers_.size()) return std::nullopt;
  return servers_[server];
}

uint32_t ServerStatusList::GetServerAddress(size_t server) const {
  std::lock_guard<std::mutex> hold(lock_);
  return server < servers_.size() ? servers_[server].address : 0;
}

void ServerStatusList::SetServerState(size_t server, int state) {
  std::lock_guard<std::mutex> hold(lock_);
  if (server < servers_.size()) servers_[server].state = state;
}

void ServerStatusList::SetServerSystemName(size_t server, const std::string &name) {
  std::lock_guard<std::mutex> hold(lock_);
  // Longer names are cut to kMaxOsNameLength; shorter ones are stored whole.
  if (server < servers_.size()) servers_[server].os_name = name.substr(0, kMaxOsNameLength);
}

uint8_t ServerStatusList::GetServerLoginIndex(size_t server) const {
  std::lock_guard<std::mutex> hold(lock_);
  return server < servers_.size() ? servers_[server].login_index : 0;
}

void ServerStatusList::SetServerLoginIndex(size_t server, uint8_t index) {
  std::lock_guard<std::mutex> hold(lock_);
  if (server < servers_.size()) servers_[server].login_index = index;
}

// Gives the first record with the address, or -1. LoadServerGroup relies on this to keep a second
// host text for the same address out of the list.
int ServerStatusList::FindServerByAddress(uint32_t address) const {
  std::lock_guard<std::mutex> hold(lock_);
  for (size_t i = 0; i < servers_.size(); ++i)
    if (servers_[i].address == address) return int(i);
  return -1;
}

// Called with an index looked up earlier, so both the index and the sender's address are checked
// again under the lock before the record is touched.
void ServerStatusList::NoteServerEvent(int server, const sockaddr_in &sender) {
  const int64_t now = App().m_Clock ? App().m_Clock->WallSeconds() : plat::DefaultClock().WallSeconds();
  std::lock_guard<std::mutex> hold(lock_);
  if (server < 0 || size_t(server) >= servers_.size()) return;
  CServerStatus &record = servers_[size_t(server)];
  // The list may have been rebuilt since the listener looked the index up.
  if (record.address != sender.sin_addr.s_addr) return;
  // A time of 0 means no event since the record was made or since CheckSilence last reported it.
  // The sender is stored at that point; later events move the time alone, and CheckSilence reports
  // with the stored sender.
  if (record.last_event_time == 0) record.event_sender = sender;
  record.last_event_time = now;
}

// An index out of range on either side yields a zeroed activity, so the caller cannot tell it from
// an idle controller.
common::CControllerActivity ServerStatusList::GetControllerActivity(int server, int controller) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (server < 0 || size_t(server) >= servers_.size() || controller < 0 ||
      size_t(controller) >= kMaxServerControllers)
    return common::CControllerActivity::Zero();
  return servers_[size_t(server)].activity[size_t(controller)];
}

void ServerStatusList::SetControllerActivity(int server, int controller, uint8_t kind) {
  std::lock_guard<std::mutex> hold(lock_);
  if (server >= 0 && size_t(server) < servers_.size() && controller >= 0 &&
      size_t(controller) < kMaxServerControllers)
    servers_[size_t(server)].activity[size_t(controller)].longOperation = kind;
}

void ServerStatusList::SetControllerInitActivity(int server, int controller, uint8_t value) {
  std::lock_guard<std::mutex> hold(lock_);
  if (server >= 0 && size_t(server) < servers_.size() && controller >= 0 &&
      size_t(controller) < kMaxServerControllers)
    servers_[size_t(server)].activity[size_t(controller)].initRunning = value;
}

// Lets a caller read and change one activity as a single step under the lock. The change function
// must not call this object's locking methods: std::mutex is not recursive and the thread would
// block on itself. The address check rejects an index that now names another server, and then
// change is not run.
bool ServerStatusList::UpdateControllerActivity(int server, uint32_t address, int controller,
                                                const std::function<void(common::CControllerActivity &)> &change) {
  std::lock_guard<std::mutex> hold(lock_);
  if (server < 0 || size_t(server) >= servers_.size() || servers_[size_t(server)].address != address ||
      controller < 0 || size_t(controller) >= kMaxServerControllers)
    return false;
  change(servers_[size_t(server)].activity[size_t(controller)]);
  return true;
}

int ServerStatusList::GetServerState(size_t server) const {
  std::lock_guard<std::mutex> hold(lock_);
  // Past the end the answer is online, not a failure state, so a caller that needs to know whether
  // the server exists must check the index separately.
  return server < servers_.size() ? servers_[server].state : kServerOnline;
}

// Address and host text are copied together under the lock, so they belong to the same record. The
// name map is consulted after the lock is released.
std::string ServerStatusList::GetServerName(size_t server) const {
  uint32_t address = 0;
  std::string name;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (server >= servers_.size()) return name;
    address = servers_[server].address;
    name = servers_[server].entry;
  }
  // The map's name for the address; the host text where it has none.
  if (address != 0) App().m_ServerNames.Lookup(address, &name);
  return name;
}

std::string ServerStatusList::GetServerOsName(size_t server) const {
  std::lock_guard<std::mutex> hold(lock_);
  return server < servers_.size() ? servers_[server].os_name : std::string();
}

std::vector<ControllerListEntry> ServerStatusList::GetControllers(size_t server) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (server >= servers_.size()) return {};
  const CServerStatus &record = servers_[server];
  // Takes the first count entries; what lies behind them in the record's storage is not part of
  // the list. A count of 0 gives an empty vector.
  return {record.entries.begin(), record.entries.begin() + record.count};
}

void ServerStatusList::Invalidate() {
  // A missing window, or a target that is not a widget, gives a null pointer here and nothing
  // happens. update() schedules a repaint rather than painting at once.
  if (auto *widget = qobject_cast<QWidget *>(window.data())) widget->update();
}

void ServerStatusList::DeleteServers() {
  // The selection is cleared outside the lock because it belongs to the user-interface thread; the
  // lock covers the records alone. Its tile codes hold server indexes, which mean nothing once the
  // records are gone.
  selection_.clear();
  std::lock_guard<std::mutex> hold(lock_);
  servers_.clear();
}

namespace {
std::string ConnectErrorText(const CClientApp &app, size_t server) {
  // Without a status list the text is built with an empty server name.
  const std::string name = app.m_GlobalStatus ? app.m_GlobalStatus->GetServerName(server) : std::string();
  return common::ServerText(
      "Server: %s\n\nError while connecting the server.\nPlease check the server connection and restart the command.",
      name);
}
} // namespace

void ReportServerConnectError(CClientApp &app, QObject *window, size_t server) {
  // The close is posted before the box is shown, so it does not depend on the box being answered
  // first.
  if (window) plat::PostWindowMessage(window, plat::WM_CLOSE);
  app.ShowBox(ConnectErrorText(app, server), plat::BoxIcon::None);
}

void ReportServerConnectError(CClientApp &app, size_t server) {
  app.ShowBox(ConnectErrorText(app, server), plat::BoxIcon::Error);
}

} // namespace host
