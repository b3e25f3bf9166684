// The Log Information Viewer: rukcl's running list of controller events
// (newest at the bottom, at most Log View Size rows) over the event log
// file. Events arrive on the listener thread: the log line is written
// there, the row is queued to the window's thread. Closing the window only
// hides it.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "clients/common/shell/event_list_view.h"
#include "clients/common/events/event_rows.h"
#include "clients/common/shell/log_viewer_frame.h"
#include "clients/san/shell/event_info_dlg.h"
#include "clients/san/files/event_log_file.h"

namespace san {

using common::EventIdText;
using common::EventRow;
using common::EventRowImage;
using common::EventRowModel;
using common::kEventColumns;
using common::kEventColumnTable;
using common::kLogViewerHelpId;
using common::UserIdFromIdText;

// What the viewer needs of the application.
struct LogViewerContext : common::LogViewerBasics {
  std::function<int32_t(uint32_t user_event_id)> code_of_id; // the working table's EventCodeFromUserId
};

// One event as the intake hands it over.
struct ViewerEvent {
  uint32_t priority = 0;
  char severity_letter = 'C';
  uint32_t user_event_id = 0;
  std::string server, device_address, description;
  int32_t code = 0;
  uint32_t sequence = 0;
  std::string source_time;
  uint8_t type_letter = 0;
  int controller = 0; // the event's controller, for "Ctrlr Index"
};

// The list control: a double click shows "More Information".
class CEventListCtrl : public common::EventListView {
public:
  CEventListCtrl(const LogViewerContext &context, size_t limit, QWidget *parent = nullptr);

protected:
  void OnOpenRow(const EventRow &row) override;

private:
  const LogViewerContext &context_;
};

class CListOutputFrame : public common::LogViewerFrame {
public:
  // Opens the event log file from settings.
  CListOutputFrame(const EventLogSettings &settings, size_t view_size, LogViewerContext context,
                   QWidget *parent = nullptr);

  // Create: builds the list control with its columns and images under
  // title. Returns true.
  bool Create(const QString &title);

  // AddEvent: the row (queued to the window's thread, only for controller
  // types 'b' to 'm') and the log line (always), unless the application
  // closes.
  void AddEvent(const ViewerEvent &event);

  CEventListCtrl *ListControl() const { return static_cast<CEventListCtrl *>(List()); }

private:
  LogViewerContext context_;
};

} // namespace san
