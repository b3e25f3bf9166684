/*
 * Keeps the list of server records behind one mutex and answers the shell's questions about them.
 * Readers mostly take a copy through Record, while setters change one field in place and ignore an
 * index past the end. Probing and group loading call hooks outside the lock and then store the
 * outcome under it.
 */
#include "clients/host/shell/status_records.h"

#include "clients/host/link/server_connection.h"

namespace host {
namespace {
constexpr size_t kHeaderSize = 16;
constexpr size_t kCountOffset = 8;
constexpr size_t kEntrySize = 4;

// Reads little-endian whatever the host's byte order: bytes 01 02 00 00 give 0x201, which is 513.
uint32_t ReadU32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
} // namespace

size_t ServerStatusRecords::GetServerCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return servers_.size();
}

// Record takes the lock itself. The mutex is not recursive, so a method already holding it must
// not call Record.
uint32_t ServerStatusRecords::GetServerAddress(size_t server) const { return Record(server).address; }

void ServerStatusRecords::SetServerState(size_t server, int state) {
  std::lock_guard<std::mutex> hold(lock_);
  if (server < servers_.size()) servers_[server].state = state;
}

void ServerStatusRecords::SetServerSystemName(size_t server, const std::string &name) {
  std::lock_guard<std::mutex> hold(lock_);
  if (server < servers_.size()) servers_[server].system_name = name;
}

uint8_t ServerStatusRecords::GetServerLoginIndex(size_t server) const { return Record(server).login_index; }

// The first match wins when two records share an address; -1 means none.
int ServerStatusRecords::FindServerByAddress(uint32_t address) const {
  std::lock_guard<std::mutex> hold(lock_);
  for (size_t i = 0; i < servers_.size(); ++i)
    if (servers_[i].address == address) return int(i);
  return -1;
}

common::CControllerActivity *ServerStatusRecords::GetControllerActivity(int server, int controller) {
  std::lock_guard<std::mutex> hold(lock_);
  if (server < 0 || size_t(server) >= servers_.size() || controller < 0 ||
      size_t(controller) >= kMaxServerControllers)
    return nullptr;
  // Points into servers_, so it must not be kept across AddServer, DeleteServers or
  // LoadServerGroup, which can move or destroy the records.
  return &servers_[size_t(server)].activity[size_t(controller)];
}

int ServerStatusRecords::GetServerState(size_t server) const {
  std::lock_guard<std::mutex> hold(lock_);
  // An index past the end reads as online, the same state a default record has.
  return server < servers_.size() ? servers_[server].state : kServerOnline;
}

std::string ServerStatusRecords::GetServerName(size_t server) const { return Record(server).name; }

void ServerStatusRecords::SetServerLoginIndex(size_t server, uint8_t index) {
  std::lock_guard<std::mutex> hold(lock_);
  if (server < servers_.size()) servers_[server].login_index = index;
}

std::vector<ControllerListEntry> ServerStatusRecords::GetControllers(size_t server) const {
  return Record(server).controllers;
}

void ServerStatusRecords::LoadControllers(size_t server, const uint8_t *reply, size_t length) {
  std::vector<ControllerListEntry> list;
  // The count is trusted only as far as the reply's length holds words.
  if (reply && length >= kHeaderSize) {
    // The smallest of three limits wins: a count byte of 5 in a 28-byte reply yields (28 - 16) / 4
    // = 3 entries. The header test above keeps the subtraction from wrapping.
    const size_t count = std::min<size_t>({reply[kCountOffset], (length - kHeaderSize) / kEntrySize,
                                           kMaxServerControllers});
    for (size_t i = 0; i < count; ++i) {
      const uint32_t word = ReadU32(reply + kHeaderSize + i * kEntrySize);
      ControllerListEntry entry;
      entry.kind = uint32_t(CServerConnection::GetControllerEntryKind(word));
      // A controller's number is its position in the reply; the limit of 48 keeps it within a
      // byte.
      entry.controller = uint8_t(i);
      list.push_back(entry);
    }
  }
  std::lock_guard<std::mutex> hold(lock_);
  // A null or short reply arrives here with an empty list and so clears the server's controllers.
  if (server < servers_.size()) servers_[server].controllers = std::move(list);
}

int ServerStatusRecords::Probe(size_t server) {
  Server record = Record(server);
  ++probes;
  // The hook works on a copy with the lock free, so it can call this object's methods without
  // deadlock.
  const int answered = probe ? probe(record) : 0;
  std::lock_guard<std::mutex> hold(lock_);
  if (server < servers_.size()) servers_[server] = std::move(record);
  return answered;
}

void ServerStatusRecords::DeleteServers() {
  std::lock_guard<std::mutex> hold(lock_);
  servers_.clear();
}

void ServerStatusRecords::LoadServerGroup() {
  ++loads;
  // Loaded before the lock is taken, for the same reason as in Probe; without a hook the list
  // becomes empty.
  std::vector<Server> loaded = load_group ? load_group() : std::vector<Server>{};
  std::lock_guard<std::mutex> hold(lock_);
  servers_ = std::move(loaded);
}

void ServerStatusRecords::Invalidate() {
  if (window) window->update();
}

size_t ServerStatusRecords::AddServer(Server server) {
  std::lock_guard<std::mutex> hold(lock_);
  servers_.push_back(std::move(server));
  return servers_.size() - 1;
}

ServerStatusRecords::Server ServerStatusRecords::Record(size_t server) const {
  std::lock_guard<std::mutex> hold(lock_);
  return server < servers_.size() ? servers_[server] : Server{};
}

} // namespace host
