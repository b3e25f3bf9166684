// The "More Information" dialog of rukcl's Log Information Viewer (dialog
// 698): an event's source, device address and description, with the
// cause and required action of its entry in the built-in catalogue.
#pragma once

#include <QDialog>

#include "clients/common/shell/event_info_dialog.h"

namespace san {

using common::EventInfo;

class CEventInfoDlg : public QDialog {
public:
  // help: the application's help routine (none: no help).
  CEventInfoDlg(const EventInfo &info, common::HelpFunction help, QWidget *parent = nullptr);

  const EventInfo &Info() const { return info_; }

private:
  EventInfo info_;
};

} // namespace san
