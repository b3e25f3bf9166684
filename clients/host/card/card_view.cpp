// The controller view's window: creation, messages, sizing and destruction.
#include "clients/host/card/card_view.h"

#include <QTimer>

#include "clients/host/engine/config_topology.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "clients/common/shell/text_fit.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/card/card_view_queries.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/card/enclosure_button.h"
#include "clients/host/card/installation_aborted_dlg.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/start_assistant.h"

namespace host {

namespace {

// The ids serve only as object names here, and both headings carry this one, so a search by name
// finds two labels.
constexpr int kHeadingLabelId = 1515;
constexpr int kLdScrollBarId = 486;
constexpr QColor kBackground(192, 192, 192); // colour 12 of the view's table

// Gives id 486 the object name "idc486".
QString IdName(int id) { return QString("idc%1").arg(id); }

// Create measures this same text for the layout and CreateWindowParts shows it, so the reserved
// width follows any change of wording.
constexpr const char *kDevicesHeading = "Physical Devices (MB):";

// The headings' font: the view's face, 13 pixels, demibold.
QFont HeadingFont(QFont font) {
  // The font came by value, so the caller's own font keeps its size and weight.
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  return font;
}

// The closers of the controller's modeless windows: their own close
// handling, or WM_CLOSE until it comes.
void CloseWith(const std::function<void(QWidget *)> &closer, QWidget *window) {
  // A null window means that dialog is not open, and neither way of closing is tried.
  if (!window) return;
  if (closer) closer(window);
  else plat::PostWindowMessage(window, plat::WM_CLOSE);
}

} // namespace

// Without a main frame the model gets a null controller combo. The constructor loads nothing and
// makes no child controls; Create does both afterwards.
CCardView::CCardView(CClientApp &app, QWidget *parent)
    : QWidget(parent), app_(app),
      model_(app, app.Link(), app.MainFrame() ? app.MainFrame()->GetControllerCombo() : nullptr) {
  setObjectName("CCardView");
  // Lets Qt fill the window with the palette's Window colour set below before the view paints its
  // picture.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBackground);
  setPalette(palette);
  // Once the model asks for the view to close, a placement still waiting is dropped, so a later
  // show does not size the window.
  model_.hooks.close_view = [this] { place_pending_ = false; };
  model_.hooks.run_installation_aborted = [&app] { return RunInstallationAborted(app); };
}

CCardView *CCardView::Create(CClientApp &app, QWidget *parent) {
  auto *view = new CCardView(app, parent);
  // The views' fonts: the system sans face at the heights the view lays out by.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // A size in pixels, not points, keeps the text height independent of the screen's resolution.
  font.setPixelSize(13);
  view->setFont(font);
  const QFontMetrics metrics(font);
  // The character width is kept at 1 or more, because margins and widths are multiples of it and
  // would shrink to nothing at 0.
  CardViewModel::Metrics m{metrics.height(), std::max(1, metrics.averageCharWidth()),
                           common::TextWidth(HeadingFont(font), kDevicesHeading),
                           common::TextWidth(font, CardViewModel::kNoAdapterDevices)};
  // The application's pointers are set before the model loads, so they already lead to this view
  // while the load runs.
  app.m_ControllerViewCreated = view;
  app.m_ControllerViewWnd = view;
  // From here on event arrival posts the view its notices.
  app.m_ControllerView.window = view;
  if (view->model_.Create(m) != 0) {
    // The destructor runs OnDestroy, which takes back the pointers set above and disconnects the
    // link, so a failed creation leaves no dangling view.
    delete view;
    return nullptr;
  }
  // Follows the model's creation because the controls are sized from the layout in its data.
  view->CreateWindowParts();
  // The creation's refresh is the first: its rows are checked as every later one's.
  ReportUnexpectedRaidLevels(view->model_);
  // Needs the controls made above; it brings them in line with the refresh that the model's
  // creation already did.
  view->FollowRefresh();
  if (ShouldOfferStartAssistant(app, view->HasUnconfiguredDisk())) RunStartAssistantQuestion(app);
  return view;
}

// The model is a member and still exists while this body runs, so OnDestroy and the closers it
// calls can use it.
CCardView::~CCardView() { OnDestroy(); }

// The controls are children of the view, so Qt deletes them with it. The drives label, the note
// and the scroll bar get their places only in PlaceWindow.
int CCardView::CreateWindowParts() {
  const ViewLayout &l = model_.data.layout;
  const QFont heading = HeadingFont(font());
  devices_label_ = new QLabel(kDevicesHeading, this);
  devices_label_->setObjectName(IdName(kHeadingLabelId));
  devices_label_->setFont(heading);
  common::PlaceLabel(*devices_label_, 2 * l.char_width, l.char_width, 20 * l.char_width, l.line);
  drives_label_ = new QLabel("Logical Drives (MB):", this);
  drives_label_->setObjectName(IdName(kHeadingLabelId));
  drives_label_->setFont(heading);
  devices_note_ = new QLabel(CardViewModel::kNoAdapterDevices, this);
  devices_note_->setObjectName("devicesNote");
  devices_note_->hide();
  ld_scroll_ = new QScrollBar(Qt::Vertical, this);
  ld_scroll_->setObjectName(IdName(kLdScrollBarId));
  enclosure_ = new CEnclosureButton(this);
  const int text_width = fontMetrics().horizontalAdvance("Enclosure");
  // Leaves room beside the text for a square as high as the button, plus 12 pixels. A text of 60
  // and a button height of 24 give a width of 96.
  enclosure_->resize(text_width + l.button_height + 12, l.button_height);
  enclosure_->move(l.left_margin, l.enclosure_y);
  connect(enclosure_, &QPushButton::clicked, this, [this] { OnEnclosureButton(); });
  CreateScrollBars();
  return 0;
}

int CCardView::OnRefreshController() {
  const int result = model_.RefreshController();
  // After a failed refresh the controls and title stay as they were.
  if (result == 0) {
    ReportUnexpectedRaidLevels(model_);
    FollowRefresh();
  }
  return result;
}

void CCardView::FollowRefresh() {
  // The scroll bar stands for all the controls: while it is null, CreateWindowParts has not run
  // and there is nothing to update.
  if (!ld_scroll_) return;
  setWindowTitle(QString::fromStdString(model_.window_title));
  ld_scroll_->setVisible(model_.ld_scroll_shown);
  if (model_.ld_scroll_shown) {
    ld_scroll_->setRange(0, model_.ld_scroll_max);
    // Each refresh that shows the bar puts it back at the top of the list.
    ld_scroll_->setValue(0);
  }
  drives_label_->setVisible(model_.ld_label_shown);
  devices_note_->setVisible(model_.devices_note_shown);
  enclosure_->setVisible(model_.enclosure_button_shown);
  if (model_.enclosure_button_shown) enclosure_->SetState(model_.enclosure_status);
  // Only a full refresh resizes the window and moves the controls; after a lighter one the user's
  // window size stays.
  if (model_.full_refresh_done) {
    place_pending_ = true;
    PlaceWindow();
  }
  update();
}

// A full refresh sizes the window to its content within the frame's room
// and places the controls; until the window sits in the frame, it waits.
void CCardView::PlaceWindow() {
  auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
  // Returning here leaves place_pending_ set, so the placement is tried again when the view is
  // shown.
  if (!place_pending_ || !sub || !sub->mdiArea()) return;
  // Cleared before the move and resize below, so a nested call they might cause stops at the test
  // above.
  place_pending_ = false;
  CardViewData &d = model_.data;
  ViewLayout &l = d.layout;
  const QSize room = sub->mdiArea()->viewport()->size();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const WindowSize size = FitViewWindow(l.content_width, l.content_height, room.width(), room.height(), bar, bar);
  l.window_width = size.width;
  l.window_height = size.height;
  sub->move(0, 0);
  sub->resize(size.width, size.height);
  // The controls sit on the picture where the window is scrolled to.
  const QPoint o = scroller_ ? scroller_->Origin() : QPoint();
  ld_scroll_->setGeometry(o.x() + l.ld_scroll_left, o.y() + l.top_margin, l.scroll_width, l.ld_area_height);
  common::PlaceLabel(*drives_label_, o.x() + l.ld_area_left, o.y() + l.label_top, 20 * l.char_width, l.line);
  common::PlaceLabel(*devices_note_, o.x() + l.ld_area_left, o.y() + l.top_margin, 0, l.line);
  // Never narrower than creation made it: the text and its state box.
  enclosure_->setGeometry(o.x() + l.left_margin, o.y() + l.enclosure_y + 16 * d.shared_heading_row,
                          std::max(12 * l.char_width, enclosure_->width()), l.button_height);
}

void CCardView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The frame names its children on adding them; the view's title is its own.
  setWindowTitle(QString::fromStdString(model_.window_title));
  // Create makes the view before it sits in a sub-window, so the first placement is usually
  // finished here.
  PlaceWindow();
}

bool CCardView::event(QEvent *event) {
  // The type test is what makes the cast below valid; every other event goes to QWidget.
  if (event->type() != plat::WindowMessageEvent::EventType()) return QWidget::event(event);
  const uint32_t message = static_cast<plat::WindowMessageEvent *>(event)->message();
  if (message == plat::WM_CLOSE) {
    // Closing the sub-window takes its frame away too; closing only the view would leave the frame
    // behind.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) sub->close();
    else close();
    return true;
  }
  // The result is dropped here, so a failed refresh shows as -1 only to direct callers of
  // OnWindowMessage.
  OnWindowMessage(message);
  return true;
}

int CCardView::OnWindowMessage(uint32_t message) {
  CClientApp::WindowMakers &makers = app_.m_WindowMakers;
  switch (message) {
  case WM_REFRESH_CONTROLLER: return OnRefreshController();
  case WM_INVALIDATE_VIEW:
    update();
    return 0;
  case WM_OPEN_LONGOP_STATUS:
    // The pointer doubles as the test for an open window: while it is set, a further message opens
    // no second one.
    if (!app_.m_LongOpStatusDlg && makers.long_op_status) app_.m_LongOpStatusDlg = makers.long_op_status(this);
    return 0;
  case WM_OPEN_INIT_STATUS:
  case WM_OPEN_BGINIT_STATUS:
    // Both messages share one window, opened in mode 1 for WM_OPEN_BGINIT_STATUS and 0 for the
    // other. While it is open, neither message changes its mode.
    if (!app_.m_InitStatusDlg && makers.init_status)
      app_.m_InitStatusDlg = makers.init_status(this, message == WM_OPEN_BGINIT_STATUS ? 1 : 0);
    return 0;
  case WM_ERROR_TABLE_BAD_BLOCKS:
  case WM_ERROR_TABLE_REQUEST_SENSE:
  case WM_ERROR_TABLE_NVRAM_LOG:
    // New entries matter only to an open sheet. The message is passed on so the sheet can tell
    // which of the three kinds arrived.
    if (app_.m_ErrorTableSheet && makers.error_table_new_entries)
      makers.error_table_new_entries(app_.m_ErrorTableSheet, message);
    return 0;
  default: return 0;
  }
}

void CCardView::OnEnclosureButton() {
  if (app_.m_WindowMakers.run_enclosure_sheet) app_.m_WindowMakers.run_enclosure_sheet();
}

void CCardView::CloseTargetIdView() {
  if (app_.m_TargetIdView) plat::PostWindowMessage(app_.m_TargetIdView, plat::WM_CLOSE);
}

void CCardView::OnDestroy() {
  // Makes the teardown run once, however often it is called.
  if (destroyed_) return;
  destroyed_ = true;
  // The exchange needs a variable it may overwrite. It clears the window only if it is still this
  // view, so a newer view's registration stays.
  QObject *self = this;
  app_.m_ControllerView.window.compare_exchange_strong(self, nullptr);
  CloseTargetIdView();
  CClientApp::WindowMakers &makers = app_.m_WindowMakers;
  // The dependent windows are closed before the link is disconnected, while this view's model
  // still exists.
  CloseWith(makers.close_long_op_status, app_.m_LongOpStatusDlg);
  CloseWith(makers.close_patrol_status, app_.m_PatrolStatusDlg);
  CloseWith(makers.close_init_status, app_.m_InitStatusDlg);
  CloseWith(makers.close_error_table, app_.m_ErrorTableSheet);
  CloseWith(makers.destroy_statistics, app_.m_StatisticsSheet);
  CloseWith(makers.close_wizard, app_.m_Wizard);
  app_.Link().Disconnect();
  // Compared first, so that a pointer already moved to another view is left alone.
  if (app_.m_ControllerViewWnd.data() == this) app_.m_ControllerViewWnd = nullptr;
  if (app_.m_ControllerViewCreated.data() == this) app_.m_ControllerViewCreated = nullptr;
  // Under the launcher the log viewer and the Global Status view come back.
  if (app_.m_BridgeOpen) {
    for (QWidget *window : {static_cast<QWidget *>(app_.LogViewer()), app_.m_GlobalStatusView.data()}) {
      if (!window) continue;
      // Inside the frame the sub-window has to be restored, not the widget in it; a window without
      // one is restored itself.
      auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
      (sub ? static_cast<QWidget *>(sub) : window)->showNormal();
    }
  }
}

// The host:: is needed: inside the class the bare name finds this member, not the free function.
int CCardView::IsFirmwareNewerThan609() const { return host::IsFirmwareNewerThan609(model_.data); }

int CCardView::FindTopologyDevice(int channel, int target) const {
  // The topologies are asked in order and the first match wins. The index counts within that
  // topology, and the caller is not told which one it was.
  for (const auto &topology : model_.Topologies())
    if (const int32_t device = topology->FindDeviceByAddress(uint32_t(channel), uint32_t(target)); device >= 0)
      return device;
  return -1;
}

int CCardView::GetLogicalDriveNumber(int row) const { return host::GetLogicalDriveNumber(model_.data, row); }

// The zero timer runs the reload from the event loop, after the current handler returns. With the
// view as its context, Qt drops the call if the view is destroyed first.
void CCardView::WizardClosed() {
  // Once the sheet has gone (and unless the view goes first).
  QTimer::singleShot(0, this, [this] { model_.ReloadPassedWorkEditor(); });
}

// Hands out pointers into the view's model, so the workspace must not be used after the view goes.
// The wizard record comes from TheWizard(), not from the model.
ControllerWorkspace CCardView::Workspace() {
  return {&model_.data, &model_.Engine(), &TheWizard(), &model_.ViewEditor(), &model_.WorkEditor()};
}

} // namespace host
