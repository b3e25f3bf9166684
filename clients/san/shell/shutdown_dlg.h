// The modal "Shutdown" dialog (resource 728): prepares an active-active
// pair for power-off and returns it to normal operation, showing whether
// the preparation runs (613) and whether the system is ready (2301).
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;
class QPushButton;

namespace san {

// What the status record's first two bytes allow.
struct ShutdownDisplay {
  bool preparing = false;   // 613
  bool ready = false;       // 2301
  bool prepare = false;     // 2303 "Prepare for Shutdown"
  bool normal = false;      // 2304 "Return to Normal Operation"
};
ShutdownDisplay ShutdownDisplayOf(uint8_t byte0, uint8_t byte1);

class CShutdownDlg : public QDialog {
public:
  // The record cleared, then the opening's status read and display.
  explicit CShutdownDlg(QWidget *parent = nullptr);
  // The status read; a failure shows its box and keeps the record.
  void ReadStatus();
  void UpdateDisplay();
  void OnPrepare();
  void OnReturnToNormal();

private:
  // The 3-second wait under the wait cursor, then the status and display.
  void SettleAndShow();
  // Large enough for the older interface's 12-byte reply.
  std::array<uint8_t, 12> record_{};
  QCheckBox *preparing_, *ready_;
  QPushButton *prepare_, *normal_;
};

} // namespace san
