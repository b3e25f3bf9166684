#include "clients/host/statistics/statist_sheet.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/sheet_pages.h"
#include "clients/host/statistics/statistics_help.h"

namespace host {

using namespace timeline_flags;

CStatisticsPage::CStatisticsPage(const char *object_name, const uint32_t *help_pairs) {
  setObjectName(object_name);
  InstallDialogHelp(this, help_pairs);
}

CStatistSheet::CStatistSheet(CClientApp &app, QWidget *parent, int page)
    : QDialog(parent), app_(app), model_(app.Link(), app.m_Interaction) {
  setObjectName("CStatistSheet");
  setWindowTitle("Statistics View");
  setModal(false);
  model_.UseDataFolder(app.m_Start.data_folder);
  // Arial, height 12, thin: the graphs' labels.
  label_font_ = QFont("Arial");
  label_font_.setPixelSize(12);
  label_font_.setWeight(QFont::Thin);

  tabs_ = new QTabWidget;
  tabs_->setObjectName("tabs");
  // The pages until their own windows come: each a slot of its tab.
  tabs_->addTab(new CStatisticsPage("settings", kSettingsPageHelp), "Settings");
  tabs_->addTab(new CStatisticsPage("lineGraph", kLineGraphPageHelp), "Line Graph");
  tabs_->addTab(new CStatisticsPage("pieGraph", kPieGraphPageHelp), "Pie Graph");
  if (model_.timeline.flags & kBarGraph)
    tabs_->addTab(new CStatisticsPage("barGraph", kBarGraphPageHelp), "Bar Graph");
  tabs_->setCurrentIndex(std::clamp(page, 0, tabs_->count() - 1));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  pages_ = new SheetPageSwitch(
      tabs_, [this](int index) { return PageAt(index)->OnKillActive(); },
      [this](int index) { PageAt(index)->OnSetActive(); });

  timer_.setObjectName("timer20");
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  resize(600, 420);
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

void CStatistSheet::OnTimer() {
  if (destroyed_) return;
  if (model_.Tick()) plat::PostWindowMessage(this, plat::WM_CLOSE);
}

void CStatistSheet::DestroySheet() {
  if (destroyed_) return;
  destroyed_ = true;
  StopSampling();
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
  return sheet;
}

void DestroyStatisticsSheet(QWidget *sheet) {
  if (auto *statistics = dynamic_cast<CStatistSheet *>(sheet)) statistics->DestroySheet();
}

} // namespace host
