/*
 * Shows controller events as list rows and passes them on as event log lines. AddEvent builds the
 * texts and gives Post an optional row together with the log line, while Create installs the list
 * control that holds the rows. Opening a row parses the text of its first cell back into a user
 * event id, so the format of that column must stay readable to UserIdFromIdText.
 */
#include "clients/host/shell/list_output_frame.h"

#include "clients/host/files/event_definitions.h"
#include "clients/host/events/event_log_line.h"

namespace host {

bool IsExternalControllerType(uint8_t type) { return type >= 'b' && type <= 'm'; }

CLogListCtrl::CLogListCtrl(const LogViewerContext &context, size_t limit, QWidget *parent)
    : common::EventListView(limit, parent), context_(context) {}

void CLogListCtrl::OnOpenRow(const common::EventRow &r) {
  uint32_t user_id = 0;
  if (!common::UserIdFromIdText(r.cells[0], &user_id)) return;
  const int32_t code = EventCodeFromUserId(user_id);
  // 0xFFFF means that no event code belongs to the user event id, and then no dialog opens.
  if (code == 0xFFFF) return;
  CMoreInformationDlg dialog(EventInfo{code, r.cells[0], r.cells[1], r.cells[2], r.cells[4], r.cells[5]},
                             context_.help, this);
  if (context_.interaction) context_.interaction->RunDialog(dialog);
  else dialog.exec();
}

CListOutputFrame::CListOutputFrame(const common::EventLogSettings &settings, size_t view_size,
                                   LogViewerContext context, QWidget *parent)
    : common::LogViewerFrame(settings, HostEventLogHeader(), true, view_size, context, parent),
      context_(std::move(context)) {}

bool CListOutputFrame::Create(const QString &title) {
  // The list control keeps a reference to the context, so it is given the frame's own member,
  // which outlasts this call.
  Install(new CLogListCtrl(context_, ViewSize(), this), title);
  return true;
}

void CListOutputFrame::AddEvent(const LogViewEvent &e) {
  if (Closing()) return;
  const std::string id_text = common::EventIdText(e.severity_letter, e.user_event_id);
  const std::string priority = std::to_string(e.priority);
  // Taken once, so the row and the log line carry the same local time.
  const std::string local_time = FormatAsciiTime(Now());
  std::optional<common::EventRow> row;
  // An external controller's event leaves row empty, yet Post still receives its log line.
  if (!IsExternalControllerType(e.controller_type))
    row = common::EventRow{{id_text, priority, e.source, e.source_time, e.device_address, e.description,
                            std::to_string(int(e.sequence)), local_time},
                           common::EventRowImage(e.priority)};
  Post(std::move(row), FormatHostEventLogLine({id_text, e.priority, e.source, e.source_time, e.device_address,
                                               e.sequence, local_time, e.description}));
}

} // namespace host
