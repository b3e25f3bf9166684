// The controller window's two small dialogs about drives: the modeless
// "Patrol Read Status" (dialog 748), which polls the controller's
// background patrol read every five seconds on a private copy of the
// current connection and starts or stops it, and the modal "PFA
// Information" (dialog 749), which shows the sense a drive reported with
// its predictive-failure notice.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;

namespace host {

class CServerConnection;
struct CClientApp;
CClientApp &TheApp();

// The 8-byte patrol read status (request 154, action 2): u16 at 0
// iterations since start-up, byte 4 percent of the current iteration,
// byte 5 bit 0 running (the other bits are not ours).
struct PatrolReadStatus {
  uint16_t iterations = 0;
  uint8_t percent = 0;
  int running = 0;
};
PatrolReadStatus DecodePatrolReadStatus(const uint8_t *answer);

inline constexpr int kPatrolPollMs = 5000;

class CPatrolReadStatusDlg : public QDialog {
public:
  // A private connection copied from the application's current one; the
  // dialog points the application's patrol-read field at itself, polls
  // once and starts its timer. Deleted by Close or with its parent (the
  // controller view).
  explicit CPatrolReadStatusDlg(QWidget *parent, CClientApp &app = TheApp());
  ~CPatrolReadStatusDlg() override;

  // Refresh: one status request and the controls from its answer (a failed
  // request shows 0, 0 % and stopped). A tick that comes while a request
  // of this dialog or its box is open is skipped: answers false then.
  bool Refresh();
  // OnStartStop (button 2024): stop when running, else start; then refresh.
  void OnStartStop();
  int Running() const { return running_; }
  bool TimerRunning() const { return timer_.isActive(); }
  CServerConnection &Connection() const { return *link_; }

private:
  void Show(const PatrolReadStatus &status);
  CClientApp &app_;
  std::unique_ptr<CServerConnection> link_;
  QTimer timer_;
  int running_ = 0;
  bool in_request_ = false;
  QLabel *iterations_ = nullptr;
  QLabel *percent_ = nullptr;
  QPushButton *start_stop_ = nullptr;
};

// OpenPatrolReadStatus: menu command 33019: the dialog over parent unless
// the application's field names one already. The dialog, new or present.
CPatrolReadStatusDlg *OpenPatrolReadStatus(CClientApp &app, QWidget *parent);

class CPfaInfoDlg : public QDialog {
public:
  // Reads the drive's record on the application's current connection (its
  // current controller, LUN 0); on failure the template's texts stay.
  CPfaInfoDlg(uint8_t channel, uint8_t target, QWidget *parent, CClientApp &app = TheApp());
  uint8_t channel = 0, target = 0;
};

} // namespace host
