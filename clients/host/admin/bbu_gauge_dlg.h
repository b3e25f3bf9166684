// The old-interface "Intelligent Battery Backup Unit" dialog (624): two
// dials (the power time in hours and the charge level) and the low-power
// alarm threshold in whole hours, which the command then sends. The dials'
// geometry is in bbu_gauge.h.
#pragma once

#include <QDialog>
#include <QWidget>
#include <cstdint>

#include "clients/common/engine/bbu_status.h"
#include "clients/host/shell/command_windows.h"

class QLabel;
class QLineEdit;
class QSpinBox;

namespace host {

class CClientApp;

// A dial that paints itself: the power time (kind 1, the current power in
// hours rounded up) or the charge level (kind 0, percent).
class CBbuGauge : public QWidget {
public:
  static constexpr int kWidth = 200, kHeight = 110;
  CBbuGauge(int kind, QWidget *parent);
  // The values the dial shows, copied from the battery's status.
  void SetStatus(const common::BbuStatus &status);
  // The needle's value: 0-100 for the charge, hours for the power time.
  int Value() const;
  QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int kind_;
  uint16_t current_minutes_ = 0, maximum_minutes_ = 0;
  uint8_t charge_ = 0, version_ = 0, type_ = 0, flags_ = 0;
};

class CBbuGaugeDlg : public QDialog {
public:
  CBbuGaugeDlg(const common::BbuStatus &status, QWidget *parent);
  // The threshold in whole hours as the dialog opened and as it stands.
  int StartHours() const { return start_hours_; }
  int Hours() const;
  // The threshold edit's text as typed: a number below 0 becomes 0, above
  // the maximum power in hours that maximum.
  void OnThresholdEdited(const QString &text);

private:
  int start_hours_ = 0;
  int max_hours_ = 0;
  QSpinBox *spin_;
  QLineEdit *threshold_edit_;
};

// The command's opener: the battery's status read, then the dialog run.
// A failed read shows "Get BBU Status command failed., code %04x" and
// opens nothing (the result is not accepted, so nothing is sent).
BbuGaugeResult RunBbuGauge(CClientApp &app, QWidget *parent);

} // namespace host
