#include "clients/san/list_output_frame.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "clients/san/alert_text.h"

namespace san {
namespace {

// The row images: a red disc with a white cross, a yellow disc with a
// black exclamation mark, a dark blue disc with a white "i".
QIcon RowImage(int index) {
  static const QColor discs[3] = {QColor(200, 0, 0), QColor(240, 200, 0), QColor(0, 0, 128)};
  static const QColor marks[3] = {Qt::white, Qt::black, Qt::white};
  QPixmap pixmap(17, 17);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(discs[index]);
  p.drawEllipse(0, 0, 16, 16);
  p.setPen(QPen(marks[index], 2));
  if (index == 0) {
    p.drawLine(5, 5, 11, 11);
    p.drawLine(11, 5, 5, 11);
  } else {
    const int top = index == 1 ? 3 : 7, dot = index == 1 ? 13 : 4;
    p.drawLine(8, top, 8, index == 1 ? 10 : 13);
    p.drawPoint(8, dot);
  }
  return QIcon(pixmap);
}

} // namespace

CEventListCtrl::CEventListCtrl(const LogViewerContext &context, size_t limit, QWidget *parent)
    : QTreeWidget(parent), context_(context), model_(limit) {
  setObjectName("idc100");
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  setIconSize(QSize(17, 17));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setColumnCount(kEventColumns);
  QStringList titles;
  const int char_width = fontMetrics().averageCharWidth();
  for (int c = 0; c < kEventColumns; ++c) titles << kEventColumnTable[size_t(c)].title;
  setHeaderLabels(titles);
  // The widths count characters; the cells' margins and the first column's
  // image come on top.
  constexpr int kMargin = 12, kImage = 17 + 6;
  for (int c = 0; c < kEventColumns; ++c)
    setColumnWidth(c, kEventColumnTable[size_t(c)].width * char_width + kMargin + (c == 0 ? kImage : 0));
  for (int i = 0; i < 3; ++i) images_[size_t(i)] = RowImage(i);
  header()->setSectionsClickable(true);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
    model_.HeaderClicked(column);
    Refresh();
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *item, int) { OpenRow(indexOfTopLevelItem(item)); });
}

void CEventListCtrl::Refresh() {
  const auto &rows = model_.Rows();
  while (topLevelItemCount() > int(rows.size())) delete takeTopLevelItem(topLevelItemCount() - 1);
  for (int r = 0; r < int(rows.size()); ++r) {
    QTreeWidgetItem *item = topLevelItem(r);
    if (!item) addTopLevelItem(item = new QTreeWidgetItem);
    for (int c = 0; c < kEventColumns; ++c) item->setText(c, QString::fromStdString(rows[size_t(r)].cells[size_t(c)]));
    item->setIcon(0, images_[size_t(rows[size_t(r)].image)]);
  }
  if (!rows.empty()) scrollToItem(topLevelItem(int(rows.size()) - 1));
}

void CEventListCtrl::OpenRow(int row) {
  const auto &rows = model_.Rows();
  if (row < 0 || row >= int(rows.size())) return;
  setCurrentItem(topLevelItem(row));
  last_double_clicked_ = row;
  const EventRow &r = rows[size_t(row)];
  uint32_t user_id = 0;
  if (!UserIdFromIdText(r.cells[0], &user_id) || !context_.code_of_id) return;
  const int32_t code = context_.code_of_id(user_id);
  if (code == 0xFFFF) return;
  CEventInfoDlg dialog(EventInfo{code, r.cells[0], r.cells[1], r.cells[2], r.cells[4], r.cells[5]}, this);
  if (context_.show_info) context_.show_info(dialog);
  else dialog.exec();
}

CListOutputFrame::CListOutputFrame(const EventLogSettings &settings, size_t view_size, LogViewerContext context,
                                   QWidget *parent)
    : QWidget(parent), context_(std::move(context)), log_(settings), view_size_(view_size) {}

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
  view_size_ = rows;
  if (list_) list_->Model().SetLimit(rows);
}

void CListOutputFrame::AddEvent(const ViewerEvent &e) {
  if (context_.closing && context_.closing->load()) return;
  plat::Clock &clock = context_.clock ? *context_.clock : plat::DefaultClock();
  const std::string id_text = EventIdText(e.severity_letter, e.user_event_id);
  const std::string local_time = FormatTimeStamp(clock.WallSeconds());
  if (IsListedControllerType(e.type_letter) && list_) {
    EventRow row{{id_text, std::to_string(e.priority), e.server, e.source_time, e.device_address, e.description,
                  std::to_string(e.sequence), local_time},
                 EventRowImage(e.priority)};
    // The list belongs to the window's thread.
    QMetaObject::invokeMethod(
        this,
        [this, row = std::move(row)]() mutable {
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
  if (event->key() == Qt::Key_F1 && context_.help) {
    context_.help(plat::HelpRequest{0, plat::HELP_CONTEXT, kLogViewerHelpId});
    return;
  }
  QWidget::keyPressEvent(event);
}

} // namespace san
