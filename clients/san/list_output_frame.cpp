/*
 * Lists controller events in a window and writes them to a log. AddEvent formats an event's texts,
 * hands the list row to the window's thread by a queued call and writes the log line on the
 * calling thread. Opening a row goes the other way: the identifier's text becomes a user id, then
 * a code, for the information dialog.
 */
#include "clients/san/list_output_frame.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "clients/san/alert_text.h"

namespace san {

CEventListCtrl::CEventListCtrl(const LogViewerContext &context, size_t limit, QWidget *parent)
    : common::EventListView(limit, parent), context_(context) {}

void CEventListCtrl::OnOpenRow(const EventRow &r) {
  uint32_t user_id = 0;
  if (!UserIdFromIdText(r.cells[0], &user_id) || !context_.code_of_id) return;
  const int32_t code = context_.code_of_id(user_id);
  // The code 0xFFFF opens no dialog.
  if (code == 0xFFFF) return;
  // The cells are in AddEvent's order; cell 3, the source time, is left out.
  CEventInfoDlg dialog(EventInfo{code, r.cells[0], r.cells[1], r.cells[2], r.cells[4], r.cells[5]}, this);
  if (context_.show_info) context_.show_info(dialog);
  else dialog.exec();
}

CListOutputFrame::CListOutputFrame(const EventLogSettings &settings, size_t view_size, LogViewerContext context,
                                   QWidget *parent)
    : QWidget(parent), context_(std::move(context)), log_(settings, EventLogHeader(), false), view_size_(view_size) {}

CListOutputFrame::~CListOutputFrame() {
  if (context_.on_destroyed) context_.on_destroyed();
}

bool CListOutputFrame::Create(const QString &title) {
  setWindowTitle(title);
  list_ = new CEventListCtrl(context_, view_size_, this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  return true;
}

void CListOutputFrame::SetLogViewSize(size_t rows) {
  // A size set before Create is kept here and used when Create builds the list.
  view_size_ = rows;
  if (list_) list_->Model().SetLimit(rows);
}

void CListOutputFrame::AddEvent(const ViewerEvent &e) {
  // Once closing is set, an event reaches neither the list nor the log.
  if (context_.closing && context_.closing->load()) return;
  plat::Clock &clock = context_.clock ? *context_.clock : plat::DefaultClock();
  const std::string id_text = EventIdText(e.severity_letter, e.user_event_id);
  const std::string local_time = FormatTimeStamp(clock.WallSeconds());
  // Events of other controller types skip the list but are still logged.
  if (IsListedControllerType(e.type_letter) && list_) {
    EventRow row{{id_text, std::to_string(e.priority), e.server, e.source_time, e.device_address, e.description,
                  std::to_string(e.sequence), local_time},
                 EventRowImage(e.priority)};
    // The list belongs to the window's thread.
    QMetaObject::invokeMethod(
        this,
        [this, row = std::move(row)]() mutable {
          // Runs later, from the window's event loop; with this as the context object, Qt drops
          // the call if the frame is destroyed first.
          list_->Model().Add(std::move(row));
          list_->Refresh();
        },
        Qt::QueuedConnection);
  }
  log_.WriteLine(FormatEventLogLine({id_text, e.priority, e.server, e.type_letter, e.controller, e.source_time,
                                     e.device_address, e.sequence, local_time, e.description}));
}

void CListOutputFrame::closeEvent(QCloseEvent *event) {
  // The user can only hide the viewer.
  event->ignore();
  hide();
}

void CListOutputFrame::keyPressEvent(QKeyEvent *event) {
  // Without a help handler, F1 goes to the base class like other keys.
  if (event->key() == Qt::Key_F1 && context_.help) {
    context_.help(plat::HelpRequest{0, plat::HELP_CONTEXT, kLogViewerHelpId});
    return;
  }
  QWidget::keyPressEvent(event);
}

} // namespace san
