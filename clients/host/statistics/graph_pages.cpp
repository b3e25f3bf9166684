/*
 * Shows the sheet's timeline items as live bars or as a pie of averages. Both pages work on the
 * same item list in the sheet's model, and their list controls hold a reference to it. The bar
 * page resets the items when it is activated and redraws from them on each timer tick. The pie
 * page instead replays the open history into the items, computes the shares and then draws.
 * Refill() has to follow a change in the number of items, since RefreshValues() only updates rows
 * that exist.
 */
#include "clients/host/statistics/graph_pages.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cstdio>

#include "clients/common/shell/text_fit.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/settings_controls.h"
#include "clients/host/statistics/stat_pens.h"
#include "clients/host/statistics/statistics_help.h"

namespace host {

using namespace timeline_flags;

namespace {

// Three o'clock, in the chart's degrees (clockwise from twelve).
constexpr qreal kPieStartDegrees = 90;

QString Number(uint64_t v) { return QString::number(v); }

// Draws a bar row of the bar list box as the page's owner draw does.
class BarDelegate : public QStyledItemDelegate {
public:
  // Only a reference is kept, so the item list must outlive the view that owns this delegate.
  BarDelegate(StatItemList &items, QObject *parent) : QStyledItemDelegate(parent), items_(items) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRect r = option.rect;
    const int w = option.fontMetrics.averageCharWidth();
    painter->save();
    painter->fillRect(r, Qt::white);
    const QRect number(r.left() + 2, r.top(), 4 * w, r.height());
    painter->setPen(Qt::black);
    painter->drawText(number, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QString::number(index.row()));
    // With a character width of 7 and a row starting at 0, the number takes 2 to 29 and the bar
    // area starts at 36.
    const int x0 = number.right() + w, x1 = r.right() - w;
    // A row may be without an item, and a narrow list leaves no bar area; then only the number is
    // drawn.
    if (size_t(index.row()) < items_.size() && x1 > x0) {
      const StatItem &item = *items_[size_t(index.row())];
      const BarExtent e = BarRowExtent(x0, x1, item);
      const int top = r.top() + 1, bottom = r.bottom() - 1;
      painter->fillRect(QRect(QPoint(x0, top), QPoint(e.maxEnd, bottom)), QColor(192, 192, 192));
      // Painted over the grey bar, so grey shows only from the latest value up to the maximum.
      painter->fillRect(QRect(QPoint(x0, top), QPoint(e.valueEnd, bottom)), StatColour(item.colour));
      // The 3-D frame: dark grey upper-left, black lower-right.
      painter->setPen(QColor(128, 128, 128));
      painter->drawLine(x0, top, x1, top);
      painter->drawLine(x0, top, x0, bottom);
      painter->setPen(Qt::black);
      painter->drawLine(x0, bottom, x1, bottom);
      painter->drawLine(x1, top, x1, bottom);
    }
    painter->restore();
  }

private:
  StatItemList &items_;
};

QPushButton *Button(const char *text, int id) { return NamedControl(new QPushButton(text), id); }

} // namespace

CStatValueList::CStatValueList(StatItemList &items, bool percent) : items_(items), percent_(percent) {
  NamedControl(this, 2031);
  setRootIsDecorated(false);
  setIconSize(kSwatchSize);
  QStringList labels{"No.", "Device", "Operation", "Color", "Value"};
  if (percent) labels << "%Value";
  else labels << "Scale" << "Max.";
  setHeaderLabels(labels);
  header()->setSectionsClickable(false);
  const QFontMetrics metrics(font());
  const int w = metrics.averageCharWidth();
  const int widths[] = {5, 30, 9, 9, 9, 9, 9};
  for (int i = 0; i < labels.size(); ++i)
    setColumnWidth(i, std::max(widths[i] * w, metrics.horizontalAdvance(labels[i]) + 2 * w + 8));
  // Every column in sight when the sheet opens: the pie page gives the rest
  // of its width to the pie.
  common::ShowAllColumns(*this);
  // MultiSelection toggles a row with each click, which lets the user choose the pie's set of
  // items.
  setSelectionMode(percent ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

void CStatValueList::Refill() {
  clear();
  for (size_t i = 0; i < items_.size(); ++i) new QTreeWidgetItem(this);
  RefreshValues();
}

// Walks only as far as both rows and items exist, so a list that changed since Refill() is not
// read past its end.
void CStatValueList::RefreshValues() {
  for (int i = 0; i < topLevelItemCount() && size_t(i) < items_.size(); ++i) {
    const StatItem &item = *items_[size_t(i)];
    QTreeWidgetItem *row = topLevelItem(i);
    const std::string_view op = OperationText(item.operation);
    row->setText(0, QString::number(i));
    row->setText(1, QString::fromStdString(item.name));
    row->setText(2, QString::fromUtf8(op.data(), qsizetype(op.size())));
    row->setIcon(3, SwatchIcon(item.colour));
    row->setText(4, Number(item.value));
    if (percent_) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", item.percentValue);
      row->setText(5, text);
    } else {
      // The scale is cut to a whole number: 2.5 is shown as 2.
      row->setText(5, Number(uint64_t(item.yUnit)));
      row->setText(6, Number(item.fullMax));
    }
  }
}

std::vector<int> CStatValueList::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

CBarListBox::CBarListBox(StatItemList &items) : items_(items) {
  NamedControl(this, 694);
  setItemDelegate(new BarDelegate(items, this));
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setSelectionMode(QAbstractItemView::NoSelection);
}

// The rows carry no text; BarDelegate draws each from the item with the same index.
void CBarListBox::Refill() {
  clear();
  for (size_t i = 0; i < items_.size(); ++i) addItem(QString());
}

CBarChart::CBarChart(CStatistSheet &sheet) : CStatisticsPage("CBarChart", sheet.App(), kBarGraphPageHelp), sheet_(sheet) {
  StatItemList &items = sheet.Model().timeline.items;
  values_ = new CStatValueList(items, false);
  bars_ = new CBarListBox(items);
  auto *reset = Button("&Reset Max", 345);
  auto *close = Button("&Close", 64);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(reset);
  buttons->addWidget(close);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(bars_, 1);
  layout->addWidget(values_, 1);
  layout->addLayout(buttons);
  connect(reset, &QPushButton::clicked, this, [this] { OnResetMax(); });
  connect(close, &QPushButton::clicked, this, [this] { plat::PostWindowMessage(&sheet_, plat::WM_CLOSE); });
}

void CBarChart::OnSetActive() {
  StatTimeline &t = sheet_.Model().timeline;
  // Tested before live is set to 1: the pie page leaves live at 0, so coming from it clears the
  // window even while samples accumulate.
  if (!t.Accumulating() || !t.live) t.ClearWindow();
  t.graphKind = kGraphBar;
  t.live = 1;
  for (auto &item : t.items) item->Reset();
  values_->Refill();
  bars_->Refill();
}

bool CBarChart::OnKillActive() {
  // With a live source and an open history, this writes out the partial newest page, so the file
  // holds it for a later replay.
  sheet_.Model().FlushHistoryTail();
  return true;
}

void CBarChart::OnTimerTick() {
  values_->RefreshValues();
  bars_->viewport()->update();
}

void CBarChart::OnResetMax() {
  for (auto &item : sheet_.Model().timeline.items) ResetMaximum(*item);
  // Shows the reset at once rather than at the next tick.
  OnTimerTick();
}

CPieChart::CPieChart(CStatistSheet &sheet, CClientApp &app)
    : CStatisticsPage("CPieChart", app, kPieGraphPageHelp), sheet_(sheet), app_(app) {
  values_ = new CStatValueList(sheet.Model().timeline.items, true);
  refresh_ = Button("Refresh &Display", 709);
  refresh_->setEnabled(false);
  auto *close = Button("&Close", 64);
  pie_ = new QPieSeries;
  pie_->setPieSize(0.9);
  // The first share starts at three o'clock and the shares follow one
  // another anticlockwise (the chart counts degrees clockwise from twelve).
  pie_->setPieStartAngle(kPieStartDegrees);
  // An end below the start makes the slices run anticlockwise: a first share of 25% goes from 90
  // to 0 degrees, three o'clock to twelve.
  pie_->setPieEndAngle(kPieStartDegrees - 360);
  auto *chart = new QChart;
  chart->addSeries(pie_);
  chart->legend()->hide();
  chart->setBackgroundBrush(QColor(192, 192, 192));
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart_ = NamedControl(new QChartView(chart), 714);
  chart_->setRenderHint(QPainter::Antialiasing);
  chart_->setFrameShape(QFrame::Box);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(refresh_);
  buttons->addWidget(close);
  auto *layout = new QGridLayout(this);
  layout->addWidget(values_, 0, 0);
  layout->addWidget(chart_, 0, 1);
  layout->setColumnStretch(0, 3);
  layout->setColumnStretch(1, 2);
  layout->addLayout(buttons, 1, 0, 1, 2);
  connect(values_, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  connect(refresh_, &QPushButton::clicked, this, [this] { OnRefreshDisplay(); });
  connect(close, &QPushButton::clicked, this, [this] { plat::PostWindowMessage(&sheet_, plat::WM_CLOSE); });
}

// Keeps the rows that OnRefreshDisplay() and DrawPie() use; a changed selection redraws nothing
// until Refresh Display is pressed.
void CPieChart::OnSelectionChanged() {
  selection_ = values_->SelectedRows();
  refresh_->setEnabled(selection_.size() > 1);
}

void CPieChart::OnSetActive() {
  StatTimeline &t = sheet_.Model().timeline;
  t.graphKind = kGraphPie;
  t.live = 0;
  {
    // Refill() and selectAll() would otherwise report selections in between; the handler is called
    // once below.
    const QSignalBlocker block(values_);
    values_->Refill();
    values_->selectAll();
  }
  OnSelectionChanged();
  if (!t.items.empty()) OnRefreshDisplay();
}

bool CPieChart::OnKillActive() {
  sheet_.Model().FlushHistoryTail();
  return true;
}

// The order matters: window and items are emptied first, the replay then gathers each item's
// valueSum and the sample count, and only after that can the shares be computed. graphKind has to
// be the pie's by now, as StartReplay() then decodes the whole file window by window.
void CPieChart::OnRefreshDisplay() {
  StatisticsModel &m = sheet_.Model();
  StatTimeline &t = m.timeline;
  t.flags &= ~kIntervalSeen;
  t.ClearWindow();
  for (auto &item : t.items) item->Reset();
  // The box only informs; mixed operations are still averaged and drawn.
  if (!SameOperation(t.items, selection_)) app_.ShowBox(kMixedPieText, plat::BoxIcon::Information);
  if (t.flags & kHistoryOpen) m.StartReplay(0);
  // No samples means no averages; the list and the pie keep what they showed.
  if (t.totalSamples == 0) return;
  total_ = ComputePieShares(t.items, selection_, t.totalSamples);
  values_->RefreshValues();
  DrawPie();
}

void CPieChart::DrawPie() {
  pie_->clear();
  const StatItemList &items = sheet_.Model().timeline.items;
  for (int r : selection_) {
    if (r < 0 || size_t(r) >= items.size() || items[size_t(r)]->value == 0) continue;
    const StatItem &item = *items[size_t(r)];
    // The plain value is enough: the series works out each slice's angle from the sum of its
    // values.
    QPieSlice *slice = pie_->append(QString::fromStdString(item.name), double(item.value));
    slice->setBrush(StatColour(item.colour));
    slice->setPen(QPen(Qt::black));
  }
}

} // namespace host
