// The modeless "Reset Alarm Sound" dialog (dialog 650) both clients show
// while a sound alert is on: the last sound event's server, device address,
// event id and message, "Reset Sound" to silence the alarm and "Close".
#pragma once

#include <QDialog>
#include <QPointer>

#include "clients/common/events/alarm_state.h"

class QLabel;

namespace common {

// Controls: 1908 server, 1910 device address, 1911 event id, 1845 the
// message (in the group "Alarm Message"), 1928 "Reset Sound", 2 "Close".
// It stays on top of the other windows; "Reset Sound" turns the alarm off
// and keeps the dialog; Close, Escape or the dialog's end turn it off too
// and the dialog deletes itself.
class CResetAlarmSoundDlg : public QDialog {
public:
  explicit CResetAlarmSoundDlg(QWidget *parent, AlarmState &alarm = TheAlarm());
  ~CResetAlarmSoundDlg() override; // the alarm off

  // UpdateAlarmText: the alarm's texts into the controls (under its lock).
  void UpdateAlarmText();

protected:
  void done(int result) override;

private:
  AlarmState &alarm_;
  QLabel *server_, *source_, *event_id_, *message_;
};

// WM_SHOW_ALARM_DIALOG (0x404): refreshes the shown dialog, or creates it
// modeless under parent and keeps it in dialog. Returns the dialog.
CResetAlarmSoundDlg *ShowAlarmDialog(QPointer<CResetAlarmSoundDlg> &dialog, QWidget *parent,
                                     AlarmState &alarm = TheAlarm());

} // namespace common
