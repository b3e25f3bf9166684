// kiv2cl's Log Information Viewer: the running list of controller events
// of the managed (internal) controllers, newest at the bottom, at most
// Log View Size rows, over the event log file, which takes every event.
// Events arrive on the listener thread: the log line is written there
// under the log's lock, the row is queued to the window's thread. Closing
// the window only hides it.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "clients/common/shell/event_list_view.h"
#include "clients/common/events/event_rows.h"
#include "clients/common/shell/log_viewer_frame.h"
#include "clients/host/shell/more_information_dlg.h"

namespace host {

// What the viewer needs of the application.
struct LogViewerContext : common::LogViewerBasics {};

// One event as the application hands it over (AddEvent's arguments).
struct LogViewEvent {
  uint32_t priority = 0;
  char severity_letter = 'C';
  uint32_t user_event_id = 0;
  std::string source, device_address, description;
  int32_t code = 0; // not used
  uint32_t sequence = 0;
  std::string source_time;
  uint8_t controller_type = 0;
};

// Controller type codes 'b' to 'm' (98-109) mark external controllers,
// which this client does not manage.
bool IsExternalControllerType(uint8_t type);

// The list control (control 100): a double click opens "More Information"
// for the row's event, found by the user event id of its "Event ID" text
// in the working table; an id that names no event opens nothing.
class CLogListCtrl : public common::EventListView {
public:
  CLogListCtrl(const LogViewerContext &context, size_t limit, QWidget *parent = nullptr);

protected:
  void OnOpenRow(const common::EventRow &row) override;

private:
  const LogViewerContext &context_;
};

class CListOutputFrame : public common::LogViewerFrame {
public:
  // Opens the log file named by settings when logging is on: "w" with the
  // clear option, else "a+" (then "w+"); an empty file gets the two title
  // lines; that name is the one ReopenLogFile compares with.
  CListOutputFrame(const common::EventLogSettings &settings, size_t view_size, LogViewerContext context,
                   QWidget *parent = nullptr);

  // Create: the list control with its columns and images under title.
  // Returns true.
  bool Create(const QString &title);

  // AddEvent: unless the application closes, a row for an internal
  // controller's event (the oldest row goes first at the limit) and, for
  // every event, the log line.
  void AddEvent(const LogViewEvent &event);

  CLogListCtrl *ListControl() const { return static_cast<CLogListCtrl *>(List()); }

private:
  LogViewerContext context_;
};

} // namespace host
