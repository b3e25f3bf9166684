/*
 * Shows the rows of an event model in a flat tree list, with a severity-like disc in the first
 * column. A header click goes to the model first and Refresh then copies the model's rows into the
 * items, row r into item r. A double click takes the opposite way: the item's position is used as
 * the model row that OpenRow hands to OnOpenRow, so items and rows must stay in step.
 */
#include "clients/common/shell/event_list_view.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "clients/common/shell/text_fit.h"

namespace common {
namespace {

// The times' columns.
constexpr int kSourceTimeColumn = 3, kLocalTimeColumn = 7;

// The widest time either client shows in metrics' font: rukcl's
// "%Y/%m/%d  %H:%M:%S", or kiv2cl's asctime form "%a %b %e %H:%M:%S %Y"
// with the widest day and month names.
int WidestTimeWidth(const QFontMetrics &metrics) {
  static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Starts from the all-digit form, then tries all 84 day and month pairs, since in a proportional
  // font the widest pair depends on the face.
  int widest = metrics.horizontalAdvance("0000/00/00  00:00:00");
  for (const char *day : kDays)
    for (const char *month : kMonths)
      widest = std::max(widest, metrics.horizontalAdvance(QString("%1 %2 00 00:00:00 0000").arg(day, month)));
  return widest;
}

} // namespace

// The index must be 0 to 2, as it goes unchecked into both colour tables: 0 draws a white cross on
// red, 1 a black exclamation mark on yellow, 2 a white letter i on dark blue.
QIcon EventRowIcon(int index) {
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

EventListView::EventListView(size_t limit, QWidget *parent) : QTreeWidget(parent), model_(limit) {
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
  // With a character width of 6, a column of 10 characters gets 10 * 6 + 12 = 72 pixels, or 95 as
  // the first column with its 23 for the image.
  for (int c = 0; c < kEventColumns; ++c)
    setColumnWidth(c, kEventColumnTable[size_t(c)].width * char_width + kMargin + (c == 0 ? kImage : 0));
  // The two times are whole whatever the font makes of their digits.
  const int time_width = WidestTimeWidth(fontMetrics()) + kMargin;
  for (int c : {kSourceTimeColumn, kLocalTimeColumn}) setColumnWidth(c, std::max(columnWidth(c), time_width));
  FitColumnsToHeaders(*this);
  for (int i = 0; i < 3; ++i) images_[size_t(i)] = EventRowIcon(i);
  header()->setSectionsClickable(true);
  // The model must handle the click before Refresh, which only copies the order it finds there.
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
    model_.HeaderClicked(column);
    Refresh();
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *item, int) { OpenRow(indexOfTopLevelItem(item)); });
}

void EventListView::Refresh() {
  // Surplus items are taken off the end and deleted, since taking an item hands its ownership to
  // the caller. The remaining items are reused and new ones appended only where rows outnumber
  // them.
  const auto &rows = model_.Rows();
  while (topLevelItemCount() > int(rows.size())) delete takeTopLevelItem(topLevelItemCount() - 1);
  for (int r = 0; r < int(rows.size()); ++r) {
    QTreeWidgetItem *item = topLevelItem(r);
    if (!item) addTopLevelItem(item = new QTreeWidgetItem);
    for (int c = 0; c < kEventColumns; ++c) item->setText(c, QString::fromStdString(rows[size_t(r)].cells[size_t(c)]));
    item->setIcon(0, images_[size_t(rows[size_t(r)].image)]);
  }
  // The last row is brought into view on each refresh, a header click's included.
  if (!rows.empty()) scrollToItem(topLevelItem(int(rows.size()) - 1));
}

void EventListView::OpenRow(int row) {
  const auto &rows = model_.Rows();
  // A position of -1, which Qt returns for an item that is not at top level, stops here, as does a
  // row the model no longer has.
  if (row < 0 || row >= int(rows.size())) return;
  setCurrentItem(topLevelItem(row));
  last_double_clicked_ = row;
  const EventRow copy = rows[size_t(row)]; // the dialog's loop may add rows
  OnOpenRow(copy);
}

} // namespace common
