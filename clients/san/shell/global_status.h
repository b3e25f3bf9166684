// CGlobalStatus: the Global Status view, an MDI child that shows every
// server of the current server group as a box in a grid (probe state,
// operating system, a plate per controller class), keeps the servers'
// records, runs their probes, lets the user select servers (which sets the
// current server and fills the main frame's controller combo), and takes
// the messages by which event arrival and status dialogs report outcomes.
//
// Everything here runs on the user-interface thread; probe threads reach
// the view only through ProbeResults, which its 250 ms timer merges.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "clients/common/shell/status_grid.h"
#include "clients/platform/window_messages.h"
#include "clients/san/controller_activity.h"
#include "clients/san/link/server_probe.h"
#include "clients/san/link/server_status.h"

namespace san {

class CBadDataBlockDlg;
class CMessagePopupDlg;

// The view's help context.
inline constexpr uint32_t kGlobalStatusHelpId = 131715;

using common::KeyMove;
using common::StatusGrid;

class CGlobalStatus : public QAbstractScrollArea {
public:
  static constexpr int kTimerMs = 250;
  // The silence check runs on every 31st tick.
  static constexpr int kSilenceTicks = 30;
  // The group load waits for the first probes 5 s plus 2 ms per thread.
  static constexpr uint32_t kLoadWaitMs = 5000;
  static constexpr uint32_t kLoadWaitPerThreadMs = 2;

  explicit CGlobalStatus(QWidget *parent = nullptr);
  ~CGlobalStatus() override;
  // True while a view exists (the listener thread asks).
  static bool Exists();

  // Create (WM_CREATE): loads the current group and starts the timer.
  void Create();

  // ---- Servers ----

  // LoadServerGroup: the servers of the application's current group (all
  // groups' hosts once each for "All Servers"), probed at once and shown
  // pending; once the view has painted them, AwaitFirstProbes. Without
  // groups or a current group, the server groups dialog first.
  void LoadServerGroup();
  // AwaitFirstProbes: after a load, waits for its first probes
  // (kLoadWaitMs), merges what they found and makes the first server that
  // answered current. Nothing when no load waits.
  void AwaitFirstProbes();
  // DeleteServers: forgets every record and the selection.
  void DeleteServers();
  // AddServer: a pending record for address, made for the group's host
  // text entry; empties the controller combo.
  void AddServer(uint32_t address, const std::string &entry = "");
  int LoadCount() const { return load_count_; }
  int ServerCount() const { return int(servers_.size()); }
  // The record of server i; none out of range.
  CServerStatus *Server(int i);
  const CServerStatus *Server(int i) const;

  // Accessors by server index (out of range: the defaults).
  // The name recorded for the server's address, else its host text (a
  // text that resolved to no address); "" out of range.
  std::string GetServerName(int i) const;
  uint32_t GetServerAddress(int i) const; // 0
  int FindServerByAddress(uint32_t address) const; // -1
  int GetServerLoginIndex(int i) const;   // 0
  void SetServerLoginIndex(int i, int index);
  // The activity entry of controller c of server i; all 0 without servers.
  CControllerActivity GetControllerActivity(int i, int c) const;
  void SetControllerActivity(int i, int c, uint8_t long_operation);
  void SetControllerInitActivity(int i, int c, uint8_t init_running);
  // NoteEventArrival: server i's last event time is now; the peer is kept
  // when no event was pending.
  void NoteEventArrival(int i, const sockaddr_in &peer);
  // MarkOffline: server i's probe state 2 and no operating-system name
  // (a failed sign-on connect).
  void MarkOffline(int i);

  // ResolveServerAddress: a host entry's IPv4 address (blanks around it
  // ignored): dotted, else the first of a name look-up, which records the
  // entry as the address's name; 0xFFFFFFFF when it cannot be resolved.
  static uint32_t ResolveServerAddress(const std::string &entry);

  // ---- Probes ----

  // StartProbeThreads: more probes, up to 64 running, from nextProbe on.
  void StartProbeThreads();
  // MergeProbeResults: takes the pending results into the records of the
  // same address (probe fields only) and drops them. The caller holds
  // ProbeResultsLock. Returns true when a record changed.
  bool MergeProbeResults();
  // ProbeServerNow: probes server i on this thread (a retry, a re-probe).
  // 1 when it answered.
  int ProbeServerNow(int i);
  // Waits up to timeout_ms for the probe threads; true when all ended.
  // Threads that did not end are left to run by themselves.
  bool WaitForProbeThreads(uint32_t timeout_ms);
  // Deletes the probe results nobody collected.
  void DeletePendingProbeResults();
  ProbeSettings CurrentProbeSettings(bool ui_thread) const;

  // ---- Selection and the controller combo ----

  // The current selection (focusServer): a selection id, -1 for none.
  void SetCurrentSelection(int32_t selection) { focusServer_ = selection; }
  int32_t CurrentSelection() const { return focusServer_; }
  const std::vector<uint32_t> &Selection() const { return selection_; }
  // HitTest: the selection id (index << 16) of the server whose name bar,
  // picture or a drawn plate is at point (unscrolled), else -1.
  int32_t HitTest(QPoint point) const;
  // Select: adds id to the selection; a server other than the current one
  // becomes current (controller 0); fills the combo for focusServer's.
  void Select(uint32_t id);
  void SelectInitialServer();
  // FillControllerCombo: the combo lists server's display list, item 0
  // current (m_nController its number); empty out of range.
  void FillControllerCombo(int server);
  // RefreshControllerCombo: after server's record was loaded, when it is
  // the current server: its display list again, the current controller
  // staying selected while listed, else item 0.
  void RefreshControllerCombo(int server);

  // ---- Timer and messages ----

  // OnTimer: merges probe results (and starts further probes), counts the
  // held button down, blinks the lights, and reports silent servers.
  void OnTimer();
  const StatusGrid &Grid() const { return grid_; }
  CMessagePopupDlg *RebuildPopup() const;
  CMessagePopupDlg *CheckPopup() const;
  CBadDataBlockDlg *BadDataDialog() const;
  // The colour a state light shows now (blinking for states 1-3).
  uint32_t LightColour(uint32_t probe_state) const;

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;

private:
  void Layout();
  void AddGroupHosts(const std::vector<std::string> &hosts);
  void OnMessage(const plat::WindowMessageEvent &message);
  void OnReprobe(uintptr_t wparam, intptr_t lparam);
  void OnOutcome(uint32_t message, uintptr_t wparam, intptr_t lparam);
  void OnBadDataBlocks(uintptr_t wparam, intptr_t lparam);
  void CheckSilentServers();
  void RepaintLights();
  void DrawServer(class QPainter &p, int index, QPoint origin) const;
  QPoint ScrollOffset() const;
  int32_t HitAt(QPoint viewport_point) const;
  void ClearSelection();
  bool MouseSelects() const;
  std::vector<uint32_t> Addresses() const;

  std::vector<std::unique_ptr<CServerStatus>> servers_;
  ProbeThreadPool probes_;
  size_t nextProbe_ = 0;
  std::vector<uint32_t> selection_;
  int32_t focusServer_ = -1;
  QPointer<CMessagePopupDlg> rebuildPopup_;
  QPointer<CMessagePopupDlg> checkPopup_;
  QPointer<CBadDataBlockDlg> badDataDialog_;
  QFont nameFont_;
  QFont markFont_;
  StatusGrid grid_;
  QImage nameBar_, serverPicture_, classPlate_, plateTab_;
  int slowBlinkCountdown_ = 3;
  bool fastBlinkOn_ = true; // PATCOPY: the state colour; else WHITENESS
  bool slowBlinkOn_ = true;
  bool openPending_ = false;
  bool pressActive_ = false;
  int pressCountdown_ = 8;
  bool initialSelectionDone_ = false;
  bool firstProbesAwaited_ = true; // false from a load until AwaitFirstProbes
  int load_count_ = 0;
  QTimer timer_;
  plat::LiveWindow live_{this};
};

} // namespace san
