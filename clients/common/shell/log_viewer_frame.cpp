/*
 * Feeds each event to two places: Post queues its row to the window's thread, where the list's
 * model takes it, and writes its log line at once on the caller's thread. Install has to come
 * first for the rows: until then list_ is null and they are dropped, while log lines are still
 * written.
 */
#include "clients/common/shell/log_viewer_frame.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace common {

LogViewerFrame::LogViewerFrame(const EventLogSettings &settings, const std::string &log_header,
                               bool remember_first_log, size_t view_size, LogViewerBasics basics, QWidget *parent)
    : QWidget(parent), basics_(std::move(basics)), log_(settings, log_header, remember_first_log),
      view_size_(view_size) {}

LogViewerFrame::~LogViewerFrame() {
  if (basics_.on_destroyed) basics_.on_destroyed();
}

void LogViewerFrame::Install(EventListView *list, const QString &title) {
  setWindowTitle(title);
  list_ = list;
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
}

void LogViewerFrame::SetLogViewSize(size_t rows) {
  view_size_ = rows;
  // Before Install there is no model to limit, and the size is only kept for ViewSize.
  if (list_) list_->Model().SetLimit(rows);
}

int64_t LogViewerFrame::Now() const {
  plat::Clock &clock = basics_.clock ? *basics_.clock : plat::DefaultClock();
  return clock.WallSeconds();
}

void LogViewerFrame::Post(std::optional<EventRow> row, const std::string &log_line) {
  if (row && list_) {
    // The list belongs to the window's thread.
    QMetaObject::invokeMethod(
        this,
        [this, row = std::move(*row)]() mutable {
          // Add and Refresh run in one queued call; with this as its context object, Qt drops the
          // call if the window is destroyed first.
          list_->Model().Add(std::move(row));
          list_->Refresh();
        },
        Qt::QueuedConnection);
  }
  log_.WriteLine(log_line);
}

void LogViewerFrame::closeEvent(QCloseEvent *event) {
  // The user can only hide the viewer.
  event->ignore();
  hide();
}

void LogViewerFrame::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_F1 && basics_.help) {
    basics_.help(plat::HelpRequest{0, plat::HELP_CONTEXT, kLogViewerHelpId});
    return;
  }
  QWidget::keyPressEvent(event);
}

} // namespace common
