#include "clients/host/statistics/statist_sheet.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/settings_controls.h"
#include "clients/host/shell/sheet_pages.h"
#include "clients/host/statistics/graph_pages.h"
#include "clients/host/statistics/line_graph_page.h"
#include "clients/host/statistics/settings_page.h"
#include "clients/host/statistics/statistics_help.h"

namespace host {

using namespace timeline_flags;

CStatisticsPage::CStatisticsPage(const char *object_name, CClientApp &app, const uint32_t *help_pairs) {
  setObjectName(object_name);
  InstallSettingsHelp(this, app, help_pairs);
}

CStatistSheet::CStatistSheet(CClientApp &app, QWidget *parent, int page)
    : QDialog(parent), app_(app), model_(app.Link(), app.m_Interaction) {
  setObjectName("CStatistSheet");
  setWindowTitle("Statistics View");
  setModal(false);
  model_.UseDataFolder(app.m_Start.data_folder);
  // Arial, height 12: the graphs' labels. Asked for at the normal weight, as
  // Arial (which has no thinner face) draws a thin request: a desktop
  // whose Arial lacks a thin face may otherwise pick a slanted one.
  label_font_ = QFont("Arial");
  label_font_.setPixelSize(12);

  tabs_ = new QTabWidget;
  tabs_->setObjectName("tabs");
  // The pages until their own windows come: each a slot of its tab.
  settings_ = new CSSettings(*this, app);
  tabs_->addTab(settings_, "Settings");
  tabs_->addTab(new CSHistory(*this), "Line Graph");
  tabs_->addTab(new CPieChart(*this, app), "Pie Graph");
  if (model_.timeline.flags & kBarGraph) tabs_->addTab(new CBarChart(*this), "Bar Graph");
  tabs_->setCurrentIndex(std::clamp(page, 0, tabs_->count() - 1));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  pages_ = new SheetPageSwitch(
      tabs_, [this](int index) { return PageAt(index)->OnKillActive(); },
      [this](int index) { PageAt(index)->OnSetActive(); });

  timer_.setObjectName("timer20");
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  resize(760, 480);
}

CStatistSheet::~CStatistSheet() {
  // A sheet deleted without closing (the frame going) still stops the trace.
  timer_.stop();
  if (!destroyed_) {
    model_.StopTrace();
    model_.CloseHistory();
  }
}

CStatisticsPage *CStatistSheet::PageAt(int index) const { return static_cast<CStatisticsPage *>(tabs_->widget(index)); }

void CStatistSheet::ReplacePage(int index, CStatisticsPage *page) {
  if (index < 0 || index >= tabs_->count()) return;
  const QString title = tabs_->tabText(index);
  QWidget *old = tabs_->widget(index);
  const bool shown = tabs_->currentIndex() == index;
  tabs_->blockSignals(true);
  tabs_->removeTab(index);
  tabs_->insertTab(index, page, title);
  if (shown) tabs_->setCurrentIndex(index);
  tabs_->blockSignals(false);
  delete old;
}

void CStatistSheet::ShowBarGraphPage(bool shown) {
  uint32_t &flags = model_.timeline.flags;
  if (shown == bool(flags & kBarGraph)) return;
  if (shown) {
    tabs_->addTab(new CBarChart(*this), "Bar Graph");
    flags |= kBarGraph;
    return;
  }
  for (int i = 0; i < tabs_->count(); ++i)
    if (tabs_->tabText(i) == "Bar Graph") {
      QWidget *page = tabs_->widget(i);
      tabs_->removeTab(i);
      page->deleteLater();
    }
  flags &= ~kBarGraph;
}

int CStatistSheet::StartSampling() {
  if (const int result = model_.StartTrace()) return result;
  // Timer 20 at the sample period in hundredths of a second.
  timer_.start(std::max(10, model_.timeline.samplePeriod * 10));
  return 0;
}

void CStatistSheet::StopSampling() {
  timer_.stop();
  model_.StopTrace();
}

bool CStatistSheet::SetSamplePeriod(uint32_t p) {
  StatTimeline &t = model_.timeline;
  t.flags &= ~kAccumulating;
  if (!(t.flags & kLiveSource)) return true;
  if (!(t.flags & kTracing)) {
    t.samplePeriod = t.traceInterval = uint16_t(p);
    return StartSampling() == 0;
  }
  if (p == t.samplePeriod) return true;
  // A refused interval (the daemon takes 1-255 s) leaves the page shown.
  if (model_.Connection().SetTraceInterval(p / 100) != 0) {
    model_.ShowStatisticsError();
    return false;
  }
  // A running timer follows the daemon's interval record; else the period is set here.
  if (timer_.isActive()) timer_.stop();
  else t.samplePeriod = t.traceInterval = uint16_t(p);
  timer_.start(int(p) * 10);
  return true;
}

void CStatistSheet::OnTimer() {
  if (destroyed_) return;
  if (model_.Tick()) {
    plat::PostWindowMessage(this, plat::WM_CLOSE);
    return;
  }
  PageAt(tabs_->currentIndex())->OnTimerTick();
}

void CStatistSheet::DestroySheet() {
  if (destroyed_) return;
  destroyed_ = true;
  StopSampling();
  if (settings_) settings_->StoreRecentSources();
  const bool named = model_.historyName != model_.tempHistoryPath;
  const bool had_history = model_.timeline.flags & kHistoryOpen;
  model_.CloseHistory();
  if (named && had_history) app_.NoteRecentHistoryFile(model_.historyName);
  hide();
  deleteLater();
}

bool CStatistSheet::event(QEvent *event) {
  if (event->type() != plat::WindowMessageEvent::EventType()) return QDialog::event(event);
  if (static_cast<plat::WindowMessageEvent *>(event)->message() == plat::WM_CLOSE) close();
  return true;
}

void CStatistSheet::closeEvent(QCloseEvent *event) {
  event->accept();
  DestroySheet();
}

void CStatistSheet::reject() { close(); }

QWidget *OpenStatisticsSheet(CClientApp &app, QWidget *frame) {
  auto *sheet = new CStatistSheet(app, frame, CStatistSheet::kSettingsPage);
  sheet->show();
  // A page that cannot start closes the view (its box told why).
  if (!sheet->Settings()->InitPage()) {
    sheet->DestroySheet();
    return nullptr;
  }
  return sheet;
}

void DestroyStatisticsSheet(QWidget *sheet) {
  if (auto *statistics = dynamic_cast<CStatistSheet *>(sheet)) statistics->DestroySheet();
}

} // namespace host
