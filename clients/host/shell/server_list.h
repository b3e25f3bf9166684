// ServerStatusList: the Global Status view's server records, one per
// server of the shown group, in group order, with the selection and the
// probes that fill them. It is what the rest of the client reads through
// CGlobalStatus; the window (global_status_wnd.h) draws it.
//
// One lock guards the records. The listener thread's calls (find, note an
// event, activity) and the user-interface thread's list changes, merges
// and silence check all take it; it is never held across a probe, a box,
// an alert or a window call. Values go out as copies.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "clients/common/link/probe_threads.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/server_status.h"
#include "protocol/event_codes.h"

namespace host {

// A tile code: the server index in the high 16 bits; -1 none.
inline constexpr int32_t kNoTile = -1;
inline int32_t TileOf(size_t server) { return int32_t(uint32_t(server) << 16); }
inline size_t ServerOfTile(int32_t code) { return size_t(uint32_t(code) >> 16); }

// The event code of the silence report.
inline constexpr uint32_t kServerSilentEvent = proto::VXLEV_SYSTEM_DEAD; // 517

class ServerStatusList : public CGlobalStatus {
public:
  // The first pass waits 5 s plus 2 ms per started thread.
  static constexpr uint32_t kLoadWaitMs = 5000;
  static constexpr uint32_t kLoadWaitPerThreadMs = 2;
  // Names longer than a host name can be resolve to nothing.
  static constexpr size_t kMaxHostText = 255;

  explicit ServerStatusList(CClientApp *app = nullptr) : app_(app) {}
  ~ServerStatusList() override; // late probe threads go on by themselves
  void SetApp(CClientApp *app) { app_ = app; }

  // ---- CGlobalStatus ----
  size_t GetServerCount() const override;
  uint32_t GetServerAddress(size_t server) const override;
  void SetServerState(size_t server, int state) override;
  void SetServerSystemName(size_t server, const std::string &name) override;
  uint8_t GetServerLoginIndex(size_t server) const override;
  int FindServerByAddress(uint32_t address) const override;
  void NoteServerEvent(int server, const sockaddr_in &sender) override;
  common::CControllerActivity GetControllerActivity(int server, int controller) const override;
  void SetControllerActivity(int server, int controller, uint8_t kind) override;
  void SetControllerInitActivity(int server, int controller, uint8_t value) override;
  bool UpdateControllerActivity(int server, uint32_t address, int controller,
                                const std::function<void(common::CControllerActivity &)> &change) override;
  QObject *MessageTarget() const override { return window; }
  int GetServerState(size_t server) const override;
  // The name recorded for the server's address in the application's name
  // map, else the host text the record was made for (a text that resolved
  // to no address); "" past the end.
  std::string GetServerName(size_t server) const override;
  std::string GetServerOsName(size_t server) const override;
  void SetServerLoginIndex(size_t server, uint8_t index) override;
  std::vector<ControllerListEntry> GetControllers(size_t server) const override;
  void LoadControllers(size_t server, std::span<const uint8_t> reply, const CServerConnection &link) override;
  // Probe: server's probe on this thread into a fresh record, whose probe
  // fields are copied in under the lock (when the record there still has
  // that address); publishes them for the current server. 0 past the end.
  int Probe(size_t server) override;
  void DeleteServers() override;
  void LoadServerGroup() override;
  void SetFocusTile(uint32_t tile) override { focus_ = int32_t(tile); }
  void Invalidate() override;
  bool WaitForProbeThreads(int timeout_ms) override;
  void DeletePendingProbeResults() override;

  // ---- Records ----
  // A copy of server's record; none past the end.
  std::optional<CServerStatus> Record(size_t server) const;
  // AddServer: a record of address in state connecting, made for the
  // group's host text entry; the main frame's controller list empties.
  void AddServer(uint32_t address, const std::string &entry = "");
  // ResolveServerAddress: the dotted address of the text (blanks around it
  // ignored), else the first address of a name look-up, recorded as the
  // text's name in the application's map; kUnresolved when neither works
  // or the text is longer than 255 bytes.
  uint32_t ResolveServerAddress(const std::string &text);
  // The group loads so far.
  int LoadCount() const { return loads_; }

  // ---- Probes (user-interface thread) ----
  // StartProbes: reaps ended threads and starts one per unprobed server
  // while fewer than 64 run; a server whose thread cannot start is offline.
  void StartProbes();
  // MergeProbeResults: each result's probe fields go into the first
  // record of its address (the rest stays); results without one are
  // dropped; the list empties. Publishes the current server's controllers.
  // Returns the number merged. The caller holds ProbeResultLock.
  int MergeProbeResults();
  size_t RunningProbes() const { return probes_.Running(); }
  // True while servers of the list have not had their probe started.
  bool ProbesPending() const;
  // OnProbeTick: the timer's share of probing: merges the results that
  // came (then selects the first online server once) and starts probes
  // while servers remain unprobed. True when a record changed.
  bool OnProbeTick();

  // ---- Selection (user-interface thread) ----
  const std::vector<int32_t> &Selection() const { return selection_; }
  int32_t Focus() const { return focus_; }
  void SetFocus(int32_t code) { focus_ = code; }
  // SelectTile: appends code, marks its server selected, makes the server
  // current (controller 0) when it is another, then fills the main frame's
  // controller list for the focus's server.
  void SelectTile(int32_t code);
  // ClearSelection: every selected flag off, the selection empty.
  void ClearSelection();
  // SelectFirstOnlineServer: once per load, the first online server
  // becomes the focus and the only selection.
  void SelectFirstOnlineServer();
  // FillControllerCombo: the main frame's controller list becomes server's
  // entries, its first item selected; the current controller is position 0.
  void FillControllerCombo(size_t server);

  // ---- Timer ----
  // CheckSilence: every server whose last event lies more than the
  // server timeout before now is reported silent once: its time goes to
  // 0 and event 517 goes to OnControllerEvent with its sender.
  void CheckSilence(int64_t now);

  // The view's window (messages and repaint); none in plain tests.
  QPointer<QObject> window;
  // The host text resolver (ResolveServerAddress's look-up when none).
  std::function<uint32_t(const std::string &)> resolve;

private:
  CClientApp &App() const { return app_ ? *app_ : TheApp(); }
  // The frame's controller list after server's controllers changed, when
  // it is the current server.
  void PublishControllers(size_t server);
  void EmptyControllerCombo();

  CClientApp *app_;
  mutable std::mutex lock_;
  std::vector<CServerStatus> servers_;
  common::ProbeThreadPool probes_;
  size_t next_probe_ = 0;
  std::vector<int32_t> selection_;
  int32_t focus_ = kNoTile;
  bool initial_selection_done_ = false;
  int loads_ = 0;
};

// ReportServerConnectError: posts WM_CLOSE to window when one is given,
// then tells that server could not be reached ("Server: %s\n\nError while
// connecting the server. ...", OK only). The form without a window shows
// the same text with the error icon (the controller view's).
void ReportServerConnectError(CClientApp &app, QObject *window, size_t server);
void ReportServerConnectError(CClientApp &app, size_t server);

} // namespace host
