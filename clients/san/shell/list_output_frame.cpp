/*
 * Turns each controller event into a list row and a line of the event log, and opens a dialog with
 * the details of a row. AddEvent builds both forms and gives them to the base class together,
 * while Create installs the list control whose rows OnOpenRow answers.
 */
#include "clients/san/shell/list_output_frame.h"

#include "clients/san/events/alert_text.h"

namespace san {

// Keeps a reference to context, not a copy, so the caller's object must stay alive while the list
// uses it. Create passes the frame's own member.
CEventListCtrl::CEventListCtrl(const LogViewerContext &context, size_t limit, QWidget *parent)
    : common::EventListView(limit, parent), context_(context) {}

void CEventListCtrl::OnOpenRow(const EventRow &r) {
  uint32_t user_id = 0;
  if (!UserIdFromIdText(r.cells[0], &user_id) || !context_.code_of_id) return;
  const int32_t code = context_.code_of_id(user_id);
  // 0xFFFF is the look-up's answer for an id without a code, and no dialog opens.
  if (code == 0xFFFF) return;
  // Cell 3, the source time, is left out.
  CEventInfoDlg dialog(EventInfo{code, r.cells[0], r.cells[1], r.cells[2], r.cells[4], r.cells[5]}, context_.help,
                       this);
  if (context_.interaction) context_.interaction->RunDialog(dialog);
  else dialog.exec();
}

// Base classes are initialised before members, so the base reads context before it is moved from.
CListOutputFrame::CListOutputFrame(const EventLogSettings &settings, size_t view_size, LogViewerContext context,
                                   QWidget *parent)
    : common::LogViewerFrame(settings, EventLogHeader(), false, view_size, context, parent),
      context_(std::move(context)) {}

bool CListOutputFrame::Create(const QString &title) {
  Install(new CEventListCtrl(context_, ViewSize(), this), title);
  return true;
}

void CListOutputFrame::AddEvent(const ViewerEvent &e) {
  if (Closing()) return;
  const std::string id_text = EventIdText(e.severity_letter, e.user_event_id);
  // Taken once, so the row and the log line show the same time.
  const std::string local_time = FormatTimeStamp(Now());
  // Stays empty for a controller type that is not listed; the log line is still written.
  std::optional<EventRow> row;
  if (IsListedControllerType(e.type_letter))
    row = EventRow{{id_text, std::to_string(e.priority), e.server, e.source_time, e.device_address, e.description,
                    std::to_string(e.sequence), local_time},
                   EventRowImage(e.priority)};
  Post(std::move(row), FormatEventLogLine({id_text, e.priority, e.server, e.type_letter, e.controller, e.source_time,
                                           e.device_address, e.sequence, local_time, e.description}));
}

} // namespace san
