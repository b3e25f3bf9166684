// One running instance per user: the first instance listens on a local
// socket named after its main window class in the client's data folder;
// a second instance that reaches it hands its command line over and ends.
//
// Connecting brings the first instance forward. A non-empty command line
// is written first as key NEW_CMD_LINE of section "APPLICATION" in the
// hand-over file ("handover.ini" in the data folder, mode 0600), then the
// second instance sends the one byte kHandOverByte, which has the first
// read it. Any other byte closes that connection. A socket left behind by
// an instance that did not end cleanly is taken over.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace common {

inline constexpr char kHandOverByte = 0x10; // the hand-over message, 0x410's low byte
inline constexpr const char *kHandOverFile = "handover.ini";
inline constexpr const char *kHandOverSection = "APPLICATION";
inline constexpr const char *kHandOverKey = "NEW_CMD_LINE";
// The receiver reads at most this many characters of the line.
inline constexpr size_t kHandOverLineLimit = 127;

class SingleInstance : public QObject {
public:
  // folder: the data folder (empty: no instance can be found or
  // registered); name: the main window class.
  SingleInstance(std::string folder, std::string name);
  ~SingleInstance() override;

  // "<folder>/<name>" and "<folder>/handover.ini"; empty without a folder.
  const std::string &SocketPath() const { return socket_path_; }
  const std::string &HandOverFile() const { return handover_file_; }

  // FindRunning: connects to a running instance (which comes forward).
  // True when one answered; the connection is kept for HandOver.
  bool FindRunning(int timeout_ms = 3000);
  // HandOver: for a non-empty line writes it to the hand-over file and
  // sends the hand-over byte; closes the connection. Returns 0, or the
  // errno of the failed write (nothing sent then).
  int HandOver(const std::string &line);

  // Register: listens on the socket, removing one that nobody answers on.
  // Returns 0 when listening, else the errno of making the socket (EROFS,
  // EACCES: a data folder that cannot be written; EEXIST: something other
  // than a socket stands at its path, and is left), EINVAL without a folder.
  int Register();
  // RegisterFailureText: what a start tells of Register's error.
  std::string RegisterFailureText(int error) const;
  // Unregister: stops listening and removes the socket.
  void Unregister();
  bool Registered() const;

  // Run on this object's thread: a second instance connected; its
  // hand-over byte arrived.
  std::function<void()> on_connected;
  std::function<void()> on_hand_over;

private:
  void Accept();
  std::string socket_path_;
  std::string handover_file_;
  std::unique_ptr<QLocalServer> server_;
  std::unique_ptr<QLocalSocket> peer_; // the running instance, while handing over
};

// ReadHandOverLine: key NEW_CMD_LINE of the hand-over file, cut to
// kHandOverLineLimit characters; empty when missing. The key is not
// cleared.
std::string ReadHandOverLine(const std::string &handover_file);

} // namespace common
