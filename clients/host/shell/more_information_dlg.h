// The "More Information" dialog of kiv2cl's Log Information Viewer
// (dialog 698): a row's source, device address and description with the
// cause and required action of the event's entry in the built-in catalogue
// (fixed texts for the request-sense event 28).
#pragma once

#include <QDialog>
#include <string>

#include "clients/common/shell/event_info_dialog.h"

namespace host {

using common::EventInfo;

// The cause and action the dialog shows for an event code.
struct CauseAndAction {
  std::string cause, action;
};
CauseAndAction EventCauseAndAction(int32_t code);

class CMoreInformationDlg : public QDialog {
public:
  // help: the application's help routine (none: no help).
  CMoreInformationDlg(const EventInfo &info, common::HelpFunction help, QWidget *parent = nullptr);

  const EventInfo &Info() const { return info_; }

private:
  EventInfo info_;
};

} // namespace host
