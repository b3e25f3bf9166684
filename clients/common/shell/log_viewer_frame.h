// What both clients' Log Information Viewer windows share: the event log
// file, the list control in the client area, the intake of one event (the
// log line written on the caller's thread, the row queued to the window's
// thread), the help key and a close that only hides the window.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "clients/common/shell/event_list_view.h"
#include "clients/common/events/event_log_file.h"
#include "clients/platform/clock.h"
#include "clients/platform/help.h"
#include "clients/platform/interaction.h"

namespace common {

// The viewers' help topic.
constexpr uint32_t kLogViewerHelpId = 131717;

// What a viewer needs of the application.
struct LogViewerBasics {
  const std::atomic<bool> *closing = nullptr;          // no event is added while it is set
  std::function<int(const plat::HelpRequest &)> help; // DoWinHelp
  std::function<void()> on_destroyed;                 // clears the application's pointer
  plat::Clock *clock = nullptr;                       // the system clock when none
  plat::Interaction *interaction = nullptr;           // runs a row's information dialog (its own loop when none)
};

class LogViewerFrame : public QWidget {
public:
  // Opens the event log file (see EventLogFile) with the client's header.
  LogViewerFrame(const EventLogSettings &settings, const std::string &log_header, bool remember_first_log,
                 size_t view_size, LogViewerBasics basics, QWidget *parent);
  ~LogViewerFrame() override; // tells the application

  // ReopenLogFile: after the Settings sheet's OK.
  void ReopenLogFile(const EventLogSettings &settings) { log_.Reopen(settings); }
  // WriteLogLine: the text and a line feed, when logging is on.
  void WriteLogLine(const std::string &text) { log_.WriteLine(text); }
  void AppendFileToLog(const std::string &name) { log_.AppendFile(name); }
  void SetLogViewSize(size_t rows);
  const EventLogFile &LogFile() const { return log_; }

protected:
  // The client's Create: the list control fills the client area.
  void Install(EventListView *list, const QString &title);
  EventListView *List() const { return list_; }
  size_t ViewSize() const { return view_size_; }
  bool Closing() const { return basics_.closing && basics_.closing->load(); }
  // The current time, seconds since 1970.
  int64_t Now() const;
  // One event: row (when given) is queued to the window's thread, the log
  // line written here.
  void Post(std::optional<EventRow> row, const std::string &log_line);

  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  LogViewerBasics basics_;
  EventLogFile log_;
  size_t view_size_;
  EventListView *list_ = nullptr;
};

} // namespace common
