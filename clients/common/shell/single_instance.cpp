#include "clients/common/shell/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "clients/common/files/profile_forced.h"
#include "clients/platform/profile.h"
#include "clients/platform/system_error.h"

namespace common {
namespace {

// Makes the hand-over file readable by its owner only: it holds a command
// line. Returns 0 or the errno.
int MakePrivateFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  const int rc = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  ::close(fd);
  return rc;
}

// Whether something other than a socket stands at path.
bool NonSocketAt(const std::string &path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode);
}

// Why a socket cannot be made at path, which the listen did not tell: the
// errno of binding one there (EIO when that works now).
int SocketError(const std::string &path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return ENAMETOOLONG;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  int rc = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 ? 0 : errno;
  if (rc == 0) ::unlink(path.c_str());
  ::close(fd);
  return rc == 0 ? EIO : rc;
}

} // namespace

SingleInstance::SingleInstance(std::string folder, std::string name) {
  if (folder.empty()) return;
  socket_path_ = folder + "/" + name;
  handover_file_ = folder + "/" + kHandOverFile;
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::FindRunning(int timeout_ms) {
  if (socket_path_.empty()) return false;
  peer_ = std::make_unique<QLocalSocket>();
  peer_->connectToServer(QString::fromStdString(socket_path_));
  if (peer_->waitForConnected(timeout_ms)) return true;
  peer_.reset();
  return false;
}

int SingleInstance::HandOver(const std::string &line) {
  int rc = 0;
  if (peer_ && !line.empty()) {
    rc = MakePrivateFile(handover_file_);
    if (rc == 0) rc = WriteProfileStringForced(kHandOverSection, kHandOverKey, line, handover_file_);
    if (rc == 0) {
      peer_->write(&kHandOverByte, 1);
      peer_->waitForBytesWritten(3000);
    }
  }
  if (peer_) peer_->disconnectFromServer();
  peer_.reset();
  return rc;
}

int SingleInstance::Register() {
  if (socket_path_.empty()) return EINVAL;
  if (server_) return 0;
  // The listen would put its socket in place of a file standing there.
  if (NonSocketAt(socket_path_)) return EEXIST;
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const QString path = QString::fromStdString(socket_path_);
  if (!server_->listen(path)) {
    // Nobody answered there before this call: an instance that ended
    // without removing its socket left it.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
      server_.reset();
      return SocketError(socket_path_);
    }
  }
  connect(server_.get(), &QLocalServer::newConnection, this, [this] { Accept(); });
  return 0;
}

std::string SingleInstance::RegisterFailureText(int error) const {
  return plat::SystemErrorMessage("Can't create the running program's mark for error #%d (%s): ", error) +
         socket_path_ + ". The program starts without it: another start opens a second window.";
}

void SingleInstance::Accept() {
  while (QLocalSocket *peer = server_->nextPendingConnection()) {
    // Bytes may come with the connection's end; each is read once.
    auto drain = [this, peer] {
      char byte;
      while (peer->state() != QLocalSocket::UnconnectedState || peer->bytesAvailable() > 0) {
        if (peer->read(&byte, 1) != 1) return;
        if (byte != kHandOverByte) {
          peer->abort();
          return;
        }
        if (on_hand_over) on_hand_over();
      }
    };
    connect(peer, &QLocalSocket::readyRead, this, drain);
    connect(peer, &QLocalSocket::disconnected, peer, [peer, drain] {
      drain();
      peer->deleteLater();
    });
    if (on_connected) on_connected();
    drain();
  }
}

void SingleInstance::Unregister() {
  if (!server_) return;
  server_->close(); // removes the socket file
  server_.reset();
}

bool SingleInstance::Registered() const { return server_ && server_->isListening(); }

std::string ReadHandOverLine(const std::string &handover_file) {
  if (handover_file.empty()) return {};
  std::string line = plat::GetProfileString(handover_file, kHandOverSection, kHandOverKey, "");
  if (line.size() > kHandOverLineLimit) line.resize(kHandOverLineLimit);
  return line;
}

} // namespace common
