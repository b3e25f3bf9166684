/*
 * Builds the line graph page: a drawn plot, a list of each item's figures, and the controls for
 * time scale, past or present, pause and graph options. Page, graph and list work on the one
 * timeline of the sheet's model, and page and graph share one geometry. OnSetActive must
 * initialise the graph before it draws axes or answers clicks. In the present a timer tick
 * repaints; in the past a scroll, a new scale or a resize starts a replay and then has the graph
 * drawn again. Each paint ends by having the list show the new figures.
 */
#include "clients/host/statistics/line_graph_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/settings_controls.h"
#include "clients/host/statistics/graph_options_dlg.h"
#include "clients/host/statistics/item_value_list.h"
#include "clients/host/statistics/stat_pens.h"
#include "clients/host/statistics/statistics_help.h"

namespace host {

using namespace timeline_flags;

namespace {

// In seconds a division. The timeline gets 100 ticks for each second, so the largest scale is
// 60000 ticks a division.
constexpr int kMaxScale = 600;
const QColor kGrid(192, 192, 192);
// The Y axis's labels run from "0" to "100" (per cent).
constexpr const char *kWidestYLabel = "100";
// The room the Y labels take left of the plot: the widest, and two pixels so
// that a pixel of ground stays between its ink and the control's frame
// whatever the face's bearing.
int YLabelRoom(const QFontMetrics &m) { return m.horizontalAdvance(QString::fromLatin1(kWidestYLabel)) + 2; }

QPushButton *Button(const char *text, int id) { return NamedControl(new QPushButton(text), id); }

// The width the plot may take: the last X label is centred on the right
// end of the axis and needs half its width beyond it.
int PlotRoomWidth(const QFontMetrics &m, int width) {
  // For a control 500 pixels wide and a label "25" of 14 pixels, the plot gets 500 - 15 / 2 - 1 =
  // 492.
  return width - (m.horizontalAdvance(QString::number(LineGraphGeometry::kDivisions)) + 1) / 2 - 1;
}

} // namespace

// ---- CLineGraphCtrl ----

CLineGraphCtrl::CLineGraphCtrl(StatTimeline &timeline, LineGraphGeometry &geometry, const QFont &font)
    : t_(timeline), g_(geometry) {
  NamedControl(this, 2033);
  setFont(font);
  setMinimumSize(300, 150);
  // Qt no longer clears the ground before a paint, so paintEvent has to fill the whole rectangle
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Beyond the layout, the geometry's Init allocates the sample slots and sets ticksPerStep to 500.
// A caller with another scale has to set it afterwards, as OnSetActive does.
void CLineGraphCtrl::Init() {
  const QFontMetrics m(font());
  const int label = YLabelRoom(m);
  g_.Init(m.averageCharWidth(), m.height(), PlotRoomWidth(m, width()), height(), t_, label);
  highlighted = 0;
  ready_ = true;
}

// Before Init this is false, so early resize events touch neither geometry nor samples. The steps
// xStep and yStep are derived from the plot's width and height, so comparing those sizes and the
// origin also catches a change in the steps.
bool CLineGraphCtrl::Relayout() {
  if (!ready_) return false;
  const LineGraphGeometry was = g_;
  const QFontMetrics m(font());
  const int label = YLabelRoom(m);
  g_.Layout(m.averageCharWidth(), m.height(), PlotRoomWidth(m, width()), height(), label);
  return g_.yOrigin != was.yOrigin || g_.plotWidth != was.plotWidth || g_.plotHeight != was.plotHeight;
}

void CLineGraphCtrl::paintEvent(QPaintEvent *) {
  // The window system's back buffer takes the drawing: no flicker at each
  // tick.
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setFont(font());
  const QFontMetrics m(font());
  const int w = m.averageCharWidth(), h = m.height();
  p.setPen(Qt::black);
  p.drawLine(0, 0, width() - 1, 0);
  p.drawLine(0, 0, 0, height() - 1);
  p.setPen(kGrid);
  p.drawLine(0, height() - 1, width() - 1, height() - 1);
  p.drawLine(width() - 1, 0, width() - 1, height() - 1);
  pause_marks_.clear();
  if (ready_) {
    const int x0 = g_.xOrigin, y0 = g_.yOrigin, top = y0 - g_.plotHeight;
    const int space = m.horizontalAdvance(' ');
    p.drawLine(x0, y0, width() - 1, y0);
    p.drawLine(x0, y0, x0, top);
    // The row above the plot: the window's start time, then the pause
    // marks' times, each after the one before.
    int row_free = x0;
    if (t_.Accumulating()) {
      p.setPen(Qt::black);
      const QString start = QString::fromStdString(t_.FormatTime(t_.windowStart));
      p.drawText(QPoint(x0 + 2 * w, m.ascent()), start);
      row_free = x0 + 2 * w + m.horizontalAdvance(start) + space;
    }
    // Narrow divisions or a wide font label every k-th line only; the
    // Y labels keep "100" at the top.
    const int x_every = LineGraphGeometry::LabelEvery(
        g_.xStep, m.horizontalAdvance(QString::number(LineGraphGeometry::kDivisions)) + space);
    for (int i = 0; i <= LineGraphGeometry::kDivisions; ++i) {
      const int x = x0 + i * g_.xStep;
      p.setPen(kGrid);
      p.drawLine(x, y0, x, top);
      if (i % x_every) continue;
      p.setPen(Qt::black);
      p.drawText(QRect(x - 2 * w, y0, 4 * w, h), Qt::AlignHCenter | Qt::AlignTop, QString::number(i));
    }
    const int y_every = LineGraphGeometry::LabelEvery(g_.yStep, h);
    for (int i = 1; i <= LineGraphGeometry::kYLines; ++i) {
      const int y = y0 - i * g_.yStep;
      p.setPen(kGrid);
      p.drawLine(x0, y, width() - 1, y);
      if ((LineGraphGeometry::kYLines - i) % y_every) continue;
      p.setPen(Qt::black);
      p.drawText(QRect(0, y - h, x0 - 2, h), Qt::AlignRight | Qt::AlignBottom, QString::number(i * 10));
    }
    if (t_.Accumulating()) DrawItems(p, row_free);
  }
  // This comes after DrawItems so that the callback reads the figures of this very paint. It also
  // runs before Init, when no axes are drawn. A callback that repainted this control at once would
  // re-enter the painting.
  if (painted) painted();
}

// The first item leads for the rest: the window is fitted on it, and PointXs looks for kNoValue in
// its samples. The x positions are computed once, and xs[k] belongs to sample first + k of each
// item, so a pause falls at the same x in all lines.
void CLineGraphCtrl::DrawItems(QPainter &p, int row_free) {
  if (t_.items.empty()) return;
  // Only stored samples are shown: the arrays' other entries hold no sample.
  const int32_t stored = int32_t(std::min<size_t>(t_.sampleCount, t_.times.size()));
  if (stored == 0) return;
  t_.FitWindow(*t_.items[0]);
  const std::vector<int> xs = g_.PointXs(t_);
  if (xs.empty()) return;
  // The shown samples as PointXs takes them: inside the stored ones.
  const int first = std::clamp<int32_t>(t_.firstShown, 0, stored - 1);
  const int last = std::clamp<int32_t>(t_.lastShown, first, stored - 1);
  const auto draw = [&](StatItem &item) {
    if (!item.visible) return;
    // A hidden item returns before this, so its screen figures stay as an earlier paint left them.
    item.ScreenStatistics(first, last + 1);
    p.setPen(ItemPen(item));
    // A line whose first sample has no value starts at 0. Later samples without a value are
    // skipped, which joins the values on either side of them.
    const uint32_t start = size_t(first) < item.samples.size() ? item.samples[size_t(first)] : 0;
    QPoint from(xs[0], g_.PointY(start == kNoValue ? 0 : start, item.yUnit, item.yOffset));
    for (size_t k = 1; k < xs.size(); ++k) {
      const size_t j = size_t(first) + k;
      if (j >= item.samples.size() || item.samples[j] == kNoValue) continue;
      const QPoint to(xs[k], g_.PointY(item.samples[j], item.yUnit, item.yOffset));
      p.drawLine(from, to);
      from = to;
    }
  };
  // The highlighted item is left for last so that its line lies over the others. An index outside
  // the list matches none, and then the loop draws them all in order.
  for (int i = 0; i < int(t_.items.size()); ++i)
    if (i != highlighted) draw(*t_.items[size_t(i)]);
  if (highlighted >= 0 && size_t(highlighted) < t_.items.size()) draw(*t_.items[size_t(highlighted)]);

  // Pause marks: each gap inside the window at the x where its pause began.
  const uint32_t firstTime = t_.times[size_t(first)], lastTime = t_.times[size_t(last)];
  const uint32_t step = std::max<uint32_t>(t_.ticksPerStep, 1);
  const int top = g_.yOrigin - g_.plotHeight;
  // The gaps are taken in time order. Those that began before the first shown sample are skipped,
  // which also keeps the subtraction of firstTime below from going under zero, and the marks end
  // at the first gap that resumes after the last shown sample.
  int32_t gap = 0;
  while (gap < t_.gapCount && t_.gaps[size_t(gap)].pause < firstTime) ++gap;
  if (gap < t_.gapCount && t_.gaps[size_t(gap)].resume <= lastTime) {
    int64_t x = int64_t(t_.gaps[size_t(gap)].pause - firstTime) * g_.xStep / step + g_.xOrigin;
    const QFontMetrics m(font());
    const int space = m.horizontalAdvance(' ');
    for (;;) {
      const TraceGap &g = t_.gaps[size_t(gap)];
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(int(x), g_.yOrigin, int(x), top);
      pause_marks_.push_back(int(x));
      // The time centred over its mark where the row has room: moved right
      // of the text before it and left of the control's edge, and left out
      // when it would still cover another (the popup tells each point's time).
      const QString label = QString::fromStdString(t_.FormatTime(g.resume));
      const int label_width = m.horizontalAdvance(label);
      // The right edge wins over the row's free start. With row_free 100, a mark at 90, a label of
      // 60 pixels and a control 150 wide, the centred 60 is raised to 100 and then cut to 150 - 1
      // - 60 = 89. That lies before 100, so this time is not written, though its mark is.
      const int left = std::min(std::max(int(x) - label_width / 2, row_free), width() - 1 - label_width);
      if (left >= row_free) {
        p.drawText(QPoint(left, m.ascent()), label);
        row_free = left + label_width + space;
      }
      if (++gap >= t_.gapCount || t_.gaps[size_t(gap)].resume > lastTime) break;
      // Only the time between one resume and the next pause adds width, as in PointXs. With 20
      // pixels to a step of 500 ticks, a trace resumed at 3000 and paused again at 3500 puts the
      // next mark 20 pixels further right, however long the pause before it was.
      x += int64_t(t_.gaps[size_t(gap)].pause - g.resume) * g_.xStep / step;
    }
  }
  if (t_.live) {
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawLine(xs.back(), g_.yOrigin, xs.back(), top);
  }
}

// ---- CDataPointPopup ----

CDataPointPopup::CDataPointPopup(QWidget *parent, QPoint screen, std::string time, uint32_t value)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint), time_(std::move(time)), value_(value) {
  setObjectName("CDataPointPopup");
  const QFontMetrics m(font());
  // 63 x 18 dialog units, wider when a line needs it: two average
  // characters of margin on either side of the longer line.
  const int text = std::max(m.horizontalAdvance(TimeLine()), m.horizontalAdvance(DataLine()));
  // A dialog unit is a quarter of the average character width across and an eighth of the
  // character height down. With a font of 8 x 16 pixels, 63 x 18 units come to 126 x 36 pixels
  // before a long line widens the box.
  resize(std::max(63 * m.averageCharWidth() / 4, text + 4 * m.averageCharWidth()),
         std::max(18 * m.height() / 8, 2 * m.height() + 4));
  move(screen.x(), screen.y() + 2);
}

QString CDataPointPopup::TimeLine() const { return QString("Time: %1").arg(QString::fromStdString(time_)); }
QString CDataPointPopup::DataLine() const { return QString("Data: %1").arg(value_); }

void CDataPointPopup::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor(128, 255, 255));
  const QFontMetrics m(font());
  const int x = 2 * m.averageCharWidth(), y = (height() - 2 * m.height()) / 2;
  p.setPen(Qt::black);
  // drawText places the baseline, not the top, so the ascent is added to the top of each line.
  p.drawText(QPoint(x, y + m.ascent()), TimeLine());
  p.drawText(QPoint(x, y + m.height() + m.ascent()), DataLine());
}

// ---- CItemValueList ----

CItemValueList::CItemValueList(StatItemList &items) : items_(items) {
  NamedControl(this, 2031);
  setRootIsDecorated(false);
  setIconSize(kSwatchSize);
  // Each click toggles one row and leaves the others selected, so the options can be changed for
  // several items at once.
  setSelectionMode(QAbstractItemView::MultiSelection);
  QStringList labels;
  for (const ItemValueColumn &c : kItemValueListColumns) labels << c.title;
  setHeaderLabels(labels);
  const QFontMetrics m(font());
  for (size_t i = 0; i < kItemValueColumns; ++i)
    setColumnWidth(int(i), std::max(kItemValueListColumns[i].widthChars * m.averageCharWidth(),
                                    m.horizontalAdvance(labels[int(i)]) + 2 * m.averageCharWidth() + 8));
}

// Row i stands for item i; RefreshValues and OnGraphOptions rely on that. The old rows take their
// selection with them, so OnSetActive sets the options button again after this.
void CItemValueList::Refill() {
  clear();
  for (size_t i = 0; i < items_.size(); ++i) new QTreeWidgetItem(this);
  RefreshValues();
}

// Writes into the rows that exist, which keeps the selection through the frequent paints. It never
// adds rows: when the lists differ in length the shorter one sets the end, and Refill has to bring
// them back into step.
void CItemValueList::RefreshValues() {
  for (int i = 0; i < topLevelItemCount() && size_t(i) < items_.size(); ++i) {
    const StatItem &item = *items_[size_t(i)];
    const auto cells = ItemValueCells(item, i);
    QTreeWidgetItem *row = topLevelItem(i);
    for (size_t c = 0; c < cells.size(); ++c) row->setText(int(c), QString::fromStdString(cells[c]));
    // Column 3 is "Line", the one whose text ItemValueCells leaves empty, so the swatch stands
    // there alone.
    row->setIcon(3, LineIcon(item.penStyle, item.colour));
  }
}

// ---- CSHistory ----

CSHistory::CSHistory(CStatistSheet &sheet) : CStatisticsPage("CSHistory", sheet.App(), kLineGraphPageHelp), sheet_(sheet) {
  StatTimeline &t = Timeline();
  graph_ = new CLineGraphCtrl(t, geometry_, sheet.LabelFont());
  // Resizes and clicks of the graph are handled by this page, in eventFilter.
  graph_->installEventFilter(this);
  scroll_ = NamedControl(new QScrollBar(Qt::Horizontal), 169);
  scroll_->hide();
  auto *vertical = NamedControl(new QScrollBar(Qt::Vertical), 2029);
  vertical->hide(); // the vertical bar stays hidden
  values_ = new CItemValueList(t.items);
  // Each paint computes the shown items' screen figures: the list shows
  // them after every paint, in the present, the past, a scroll or a new
  // scale alike.
  graph_->painted = [this] { values_->RefreshValues(); };
  scale_edit_ = NamedControl(new QLineEdit("5"), 2052);
  scale_edit_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), scale_edit_));
  auto *apply = Button("&Apply", 1823);
  auto *scale = new QGroupBox("Time Scale Unit:");
  auto *scale_layout = new QHBoxLayout(scale);
  scale_layout->addWidget(scale_edit_);
  scale_layout->addWidget(new QLabel("sec"));
  scale_layout->addWidget(apply);
  auto *data = new QGroupBox("Graph Data");
  auto *data_layout = new QHBoxLayout(data);
  past_ = NamedControl(new QRadioButton("Past"), 2041);
  present_button_ = NamedControl(new QRadioButton("Present"), 2042);
  data_layout->addWidget(past_);
  data_layout->addWidget(present_button_);
  pause_ = Button("Pause", 282);
  options_ = Button("Graph &Options...", 587);
  options_->setEnabled(false);
  auto *close = Button("&Close", 64);
  auto *controls = new QHBoxLayout;
  controls->addWidget(scale);
  controls->addWidget(data);
  controls->addStretch(1);
  for (QPushButton *b : {pause_, options_, close}) controls->addWidget(b);
  auto *graph_area = new QGridLayout;
  graph_area->addWidget(graph_, 0, 0);
  graph_area->addWidget(vertical, 0, 1);
  graph_area->addWidget(scroll_, 1, 0);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(graph_area, 3);
  layout->addWidget(values_, 1);
  layout->addLayout(controls);

  // How many samples fit a division depends on its pixels, which the page's geometry knows. The
  // function holds a pointer to this page, so it must not be called once the page is gone.
  sheet.Model().adaptSamplePeriod = [this] { geometry_.AdaptSamplePeriod(Timeline()); };
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(pause_, &QPushButton::clicked, this, [this] { OnPauseResume(); });
  connect(past_, &QRadioButton::clicked, this, [this] { OnPast(); });
  connect(present_button_, &QRadioButton::clicked, this, [this] { OnPresent(); });
  connect(close, &QPushButton::clicked, this, [this] { plat::PostWindowMessage(&sheet_, plat::WM_CLOSE); });
  connect(options_, &QPushButton::clicked, this, [this] { OnGraphOptions(); });
  connect(values_, &QTreeWidget::itemSelectionChanged, this,
          [this] { options_->setEnabled(!values_->selectedItems().isEmpty()); });
  // Qt sends this signal when sliderPosition has moved but value has not. OnScroll needs both:
  // with value at 40 and the thumb dragged to 55, the window moves by 15 divisions.
  connect(scroll_, &QScrollBar::actionTriggered, this, [this](int action) {
    using Code = LineGraphGeometry::ScrollCode;
    Code code = Code::Other;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = Code::LineLeft; break;
    case QAbstractSlider::SliderSingleStepAdd: code = Code::LineRight; break;
    case QAbstractSlider::SliderPageStepSub: code = Code::PageLeft; break;
    case QAbstractSlider::SliderPageStepAdd: code = Code::PageRight; break;
    case QAbstractSlider::SliderMove: code = Code::Thumb; break;
    default: break;
    }
    OnScroll(code, scroll_->sliderPosition());
  });
}

StatTimeline &CSHistory::Timeline() { return sheet_.Model().timeline; }

void CSHistory::OnSetActive() {
  StatTimeline &t = Timeline();
  // This has to come before the scale is set, since Init puts ticksPerStep at 500.
  if (!graph_->Ready()) graph_->Init();
  // An empty field reads as 0 and leaves the scale in use.
  if (const int s = scale_edit_->text().toInt(); s > 0) scale_ = s;
  t.ClearWindow();
  // AllocateSamples then rounds this up to a whole number of ticks a pixel. At 5 seconds and 18
  // pixels a division, 500 / 18 is rounded up to 28, and the division becomes 504 ticks.
  t.ticksPerStep = uint32_t(scale_) * 100;
  geometry_.AllocateSamples(t);
  // A source that is not live has no present to show, so the page falls back to the past.
  if (!(t.flags & kLiveSource)) present_ = false;
  t.live = present_ ? 1 : 0;
  const bool live_source = t.flags & kLiveSource;
  past_->setEnabled(live_source);
  present_button_->setEnabled(live_source);
  // Only the server's trace pauses: a saved history has nothing to pause.
  pause_->setEnabled(live_source);
  pause_->setText(sheet_.Model().tracePaused ? "Resume" : "Pause");
  (present_ ? present_button_ : past_)->setChecked(true);
  t.graphKind = kGraphLine;
  // The flag is cleared once the rows are rebuilt. The count is compared as well, so that a list
  // of another length is rebuilt even without the flag.
  if (t.flags & kItemsChanged) {
    t.flags &= ~kItemsChanged;
    values_->Refill();
  } else if (values_->topLevelItemCount() != int(t.items.size())) {
    values_->Refill();
  }
  if (present_) UpdateScrollBars();
  else OnPast();
  options_->setEnabled(!values_->selectedItems().isEmpty());
}

// OnSetActive clears the window and sets live from present_, so the choice between past and
// present is kept here for the page's return.
bool CSHistory::OnKillActive() {
  sheet_.Model().FlushHistoryTail();
  popup_.reset();
  present_ = Timeline().live != 0;
  return true;
}

// The past does not move with the clock; whatever changes its window draws it.
void CSHistory::OnTimerTick() {
  if (!Timeline().live) return;
  graph_->repaint();
}

void CSHistory::UpdateScrollBars() {
  StatTimeline &t = Timeline();
  t.ScrollRange();
  if (t.scrollRange <= 0 || t.live) {
    // While live the bar stays hidden whatever the range, and a negative range is raised to 0.
    t.scrollRange = std::max(t.scrollRange, 0);
    scroll_->hide();
    return;
  }
  const QSignalBlocker block(scroll_);
  scroll_->setRange(0, t.scrollRange);
  scroll_->setValue(t.ScrollPosition());
  scroll_->show();
}

void CSHistory::OnApply() {
  bool ok = false;
  const int s = scale_edit_->text().toInt(&ok);
  // ok is false for an empty field and for a number too large for an int. Either way the old scale
  // stays in force.
  if (!ok || s < 1 || s > kMaxScale) {
    sheet_.App().ShowBox("Please enter an integer between 1 and " + std::to_string(kMaxScale) + ".", plat::BoxIcon::Warning);
    return;
  }
  scale_ = s;
  StatTimeline &t = Timeline();
  // AdaptSamplePeriod works from the timeline's ticks a division, so the new scale goes in first.
  // The replay of a past window comes after both.
  t.SetScale(uint32_t(s) * 100);
  geometry_.AdaptSamplePeriod(t);
  sheet_.Model().ScanTraceMarks();
  if (!t.live) sheet_.Model().StartReplay(2);
  UpdateScrollBars();
  graph_->repaint();
}

void CSHistory::OnPauseResume() {
  StatisticsModel &m = sheet_.Model();
  CServerConnection &link = m.Connection();
  // The server is asked first. The flag and the button's text change only when the call returns 0,
  // so after a failure the button still offers the same action.
  if ((m.tracePaused ? link.UnpausePerfTrace() : link.PausePerfTrace()) != 0) {
    m.ShowStatisticsError();
    return;
  }
  m.tracePaused = !m.tracePaused;
  pause_->setText(m.tracePaused ? "Resume" : "Pause");
}

void CSHistory::OnPast() {
  StatTimeline &t = Timeline();
  // UpdateScrollBars hides the bar while live is set, so it is cleared first.
  t.live = 0;
  sheet_.Model().StartReplay(0);
  UpdateScrollBars();
  const QSignalBlocker block(scroll_);
  scroll_->setValue(0);
  graph_->repaint();
}

void CSHistory::OnPresent() {
  StatTimeline &t = Timeline();
  sheet_.Model().bufferBytes = 0;
  t.ClearWindow();
  t.live = 1;
  // The figures start anew with the present. Nothing is drawn here: with live set, the next timer
  // tick repaints.
  for (auto &item : t.items) item->Reset();
  UpdateScrollBars();
}

void CSHistory::OnScroll(LineGraphGeometry::ScrollCode code, int thumb) {
  StatTimeline &t = Timeline();
  if (t.live) return;
  // value() is still the position before this scroll. Scroll moves the window itself, and 0 means
  // it did not move, so no replay is needed.
  const int mode = geometry_.Scroll(t, code, thumb, scroll_->value());
  if (!mode) return;
  {
    const QSignalBlocker block(scroll_);
    // Scroll may have cut the move short at either end of the trace, so the bar is set from the
    // window and not from the thumb.
    scroll_->setValue(t.ScrollPosition());
  }
  sheet_.Model().StartReplay(mode);
  graph_->repaint();
}

void CSHistory::OnGraphOptions() {
  StatItemList &items = Timeline().items;
  std::vector<int> rows;
  for (int i = 0; i < values_->topLevelItemCount() && size_t(i) < items.size(); ++i)
    if (values_->topLevelItem(i)->isSelected()) rows.push_back(i);
  if (rows.empty()) return;
  int current = values_->currentItem() ? values_->indexOfTopLevelItem(values_->currentItem()) : rows.front();
  if (current < 0 || size_t(current) >= items.size()) current = rows.front();
  GraphOptions options;
  // One row shows its own autoscale and visible settings; several rows leave both at the
  // GraphOptions defaults. For rows with units 1, 10 and 5 the dialog starts from the unit and
  // offset of the second, and of equal units the first row counts.
  if (rows.size() < 2) {
    options.autoscale = items[size_t(current)]->yAutoscale;
    options.visible = items[size_t(current)]->visible;
  } else {
    // The row of the largest Y unit leads.
    current = *std::max_element(rows.begin(), rows.end(),
                                [&](int a, int b) { return items[size_t(a)]->yUnit < items[size_t(b)]->yUnit; });
  }
  options.highlight = current == graph_->highlighted;
  options.unit = items[size_t(current)]->yUnit;
  options.offset = items[size_t(current)]->yOffset;
  CGraphOptionsDlg dialog(sheet_.App(), options, int(rows.size()), this);
  if (sheet_.App().m_Interaction->RunDialog(dialog) != QDialog::Accepted) return;
  const GraphOptions &chosen = dialog.Options();
  // There is one highlighted index for the graph, so the choice counts only when a single row is
  // selected.
  if (chosen.highlight && rows.size() == 1) graph_->highlighted = current;
  for (int r : rows) {
    StatItem &item = *items[size_t(r)];
    item.yAutoscale = chosen.autoscale ? 1 : 0;
    item.visible = chosen.visible ? 1 : 0;
    // An autoscaled item keeps its present unit and offset; the dialog's values are for fixed
    // scaling.
    if (!chosen.autoscale) {
      item.yUnit = chosen.unit;
      item.yOffset = chosen.offset;
    }
  }
  graph_->repaint();
}

void CSHistory::OnGraphClick(QPoint at) {
  // A click with the popup open only closes it; the next click opens one at its own place.
  if (popup_) {
    popup_.reset();
    return;
  }
  StatTimeline &t = Timeline();
  if (t.items.empty() || !graph_->Ready()) return;
  // The highlighted index can lie past the end when the list has become shorter, so it is brought
  // inside. The list is not empty here, which keeps the upper limit at 0 or more.
  const size_t item = size_t(std::clamp<int>(graph_->highlighted, 0, int(t.items.size()) - 1));
  const StatTimeline::Point point = t.TimeAtPoint(at.x(), geometry_.xOrigin, geometry_.xStep, *t.items[item]);
  // A time of 0 is taken as no point at this x.
  if (point.time == 0) return;
  popup_ = std::make_unique<CDataPointPopup>(graph_, graph_->mapToGlobal(at), t.FormatTime(point.time), point.value);
  popup_->show();
}

void CSHistory::OnGraphResized() {
  if (!graph_->Relayout()) return;
  popup_.reset();
  // The slots follow the new width; what was sampled stays, with the
  // items' figures and the pauses (the past window is read again into the
  // new slots).
  StatTimeline &t = Timeline();
  // Starts again from the chosen scale, because the fitting only rounds up and would add up over
  // many resizes. At 5 seconds, 18 pixels a division make 504 ticks; going on from 504 at 20
  // pixels would give 520, where 500 stays 500.
  t.ticksPerStep = uint32_t(scale_) * 100;
  geometry_.ResizeSamples(t);
  if (!t.live) sheet_.Model().StartReplay(2);
  UpdateScrollBars();
  graph_->update();
}

bool CSHistory::eventFilter(QObject *watched, QEvent *event) {
  // The control already has its new size when this event arrives, so Relayout can read width and
  // height. The event is still passed on below.
  if (watched == graph_ && event->type() == QEvent::Resize) OnGraphResized();
  if (watched == graph_ && event->type() == QEvent::MouseButtonPress) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton) OnGraphClick(mouse->position().toPoint());
    // A press of any button ends here and does not reach the graph control; only the left one does
    // something.
    return true;
  }
  return CStatisticsPage::eventFilter(watched, event);
}

} // namespace host
