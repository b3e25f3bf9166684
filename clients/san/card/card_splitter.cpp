// CCardSplitter: the controller window's frame: creation of the two panes,
// the window messages that refresh it and open the status dialogs, and
// the close (the title bar hides it; a close request ends it and the
// connection).
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QPainter>

#include "clients/common/shell/context_help.h"
#include "clients/common/shell/mdi_frame.h"
#include "clients/san/card/card_window.h"
#include "clients/san/card/lun_view.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/client_messages.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"

namespace san {

CCardSplitter::CCardSplitter(ServerRecords &records, QWidget *parent) : QMdiSubWindow(parent) {
  setObjectName("CCardSplitter");
  splitter = new QSplitter(Qt::Horizontal);
  cardView = new CCardView(records, splitter);
  splitter->addWidget(cardView);
  setWidget(splitter);
  common::SetHelpContext(this, kControllerWindowHelpId);
}

CCardSplitter::~CCardSplitter() {
  CClientApp &app = App();
  if (app.m_pControllerWnd == this) app.m_pControllerWnd = nullptr;
}

bool CCardSplitter::Create(QSize size) {
  const int view_width = size.width() / 3 * 2;
  if (!cardView->Create(QSize(view_width, size.height()))) return false;
  lunsPane = new CCardLuns(*cardView, splitter);
  splitter->addWidget(lunsPane);
  // The window opens as large as its content needs, within size (the MDI
  // area): the device view's whole cage inside its frame, the logical
  // drive pane beside it, the splitter's handle, and the sub-window's
  // title bar and frame (whatever the window adds around the splitter).
  const CardModel &m = cardView->Model();
  const int pane_width = lunsPane->Pane().paneWidth + 20;
  const int view_frame = 2 * cardView->frameWidth();
  const QSize view_needs(m.contentWidth + view_frame, m.contentHeight + view_frame);
  const QSize inner(view_needs.width() + splitter->handleWidth() + pane_width, view_needs.height());
  const QSize decoration = common::SubWindowDecoration(*this);
  const QSize opened = (inner + decoration).boundedTo(size);
  resize(opened);
  const int shown_view_width = std::min(view_needs.width(), opened.width() - decoration.width() - splitter->handleWidth() - pane_width);
  splitter->setSizes({std::max(10, shown_view_width), pane_width});
  return true;
}

void CCardSplitter::RefreshAll() {
  cardView->Refresh();
  if (lunsPane) lunsPane->Layout();
  update();
}

void CCardSplitter::ShowCurrentController() {
  if (!cardView->ShowController(App().m_nController)) return;
  RefreshAll();
  if (lunsPane) {
    lunsPane->DetectEnclosures();
    lunsPane->Layout();
  }
  cardView->ShowLoadNotices();
}

int CCardSplitter::OnRefreshController() {
  if (cardView->Refresh() != 0) return -1;
  if (lunsPane) lunsPane->Layout();
  update();
  return 0;
}

void CCardSplitter::CopyLogicalDrivesToEngine() {
  if (ConfigEngine *engine = App().Context().engine) cardView->Model().CopyLogicalDrivesToEngine(*engine);
}

int CCardSplitter::CollectHotSpareDrives() {
  ConfigEngine *engine = App().Context().engine;
  return engine ? cardView->Model().CollectHotSpareDrives(*engine) : 0;
}

void CCardSplitter::BuildArrayDriveIndex() {
  if (ConfigEngine *engine = App().Context().engine) cardView->Model().BuildArrayDriveIndex(*engine);
}

bool CCardSplitter::event(QEvent *event) {
  if (event->type() != plat::WindowMessageEvent::EventType()) return QMdiSubWindow::event(event);
  CClientApp &app = App();
  const auto *message = static_cast<plat::WindowMessageEvent *>(event);
  switch (message->message()) {
  case WM_OPEN_LONGOP_STATUS:
    if (!app.m_pLongOpStatusDlg) app.m_pLongOpStatusDlg = Openers().OpenLongOpStatus(this);
    return true;
  case WM_OPEN_INIT_STATUS:
    if (!app.m_pInitStatusDlg) app.m_pInitStatusDlg = Openers().OpenInitStatus(this, 0);
    return true;
  case WM_OPEN_BGINIT_STATUS:
    if (!bgInitStatusDlg) bgInitStatusDlg = Openers().OpenInitStatus(this, 1);
    return true;
  case WM_REFRESH_CONTROLLER:
    OnRefreshController();
    return true;
  case WM_RELOAD_TARGET_VIEW:
    if (app.m_pTargetView) plat::PostWindowMessage(app.m_pTargetView, WM_RELOAD_TARGET_VIEW);
    return true;
  case plat::WM_CLOSE:
    Destroy();
    return true;
  default: return true;
  }
}

// The title bar's close only hides the window.
void CCardSplitter::closeEvent(QCloseEvent *event) {
  if (destroying_) {
    QMdiSubWindow::closeEvent(event);
    return;
  }
  event->ignore();
  showNormal();
  hide();
}

void CCardSplitter::Destroy() {
  if (destroying_) return;
  destroying_ = true;
  CClientApp &app = App();
  // The Target ID view goes with its child window (WM_CLOSE sent, not posted).
  if (app.m_pTargetView) {
    plat::WindowMessageEvent close_view(plat::WM_CLOSE, 0, 0);
    QCoreApplication::sendEvent(app.m_pTargetView, &close_view);
  }
  if (app.m_pLongOpStatusDlg) app.m_pLongOpStatusDlg->close();
  if (app.m_pInitStatusDlg) app.m_pInitStatusDlg->close();
  if (app.m_pWizard) app.m_pWizard->close();
  app.Connection().Disconnect();
  app.m_pControllerWnd = nullptr;
  setAttribute(Qt::WA_DeleteOnClose);
  close();
}

QImage CCardSplitter::Render() {
  QImage left = cardView->Render();
  QImage right = lunsPane ? lunsPane->Render() : QImage();
  QImage image(left.width() + right.width() + 4, std::max(left.height(), right.height()), QImage::Format_RGB32);
  image.fill(QColor(160, 160, 160));
  QPainter p(&image);
  p.drawImage(0, 0, left);
  if (!right.isNull()) p.drawImage(left.width() + 4, 0, right);
  return image;
}

QWidget *MakeControllerWindow() {
  CClientApp &app = App();
  auto *window = new CCardSplitter;
  // Within the frame's MDI area once it is laid out.
  QSize size(900, 600);
  if (const QMdiArea *area = app.FrameMdiArea(); area && !area->size().isEmpty()) size = area->size();
  if (!window->Create(size)) {
    delete window;
    return nullptr;
  }
  return window;
}

namespace {

// The open controller window, or none.
CCardSplitter *OpenWindow() {
  CClientApp *app = AppIfAny();
  return app ? dynamic_cast<CCardSplitter *>(app->m_pControllerWnd.data()) : nullptr;
}

} // namespace

void InstallCardWindows(CClientApp &app) {
  app.controller_window_factory = MakeControllerWindow;
  app.target_view_factory = MakeTargetView;
  CClientApp::ControllerWindowHooks &hooks = app.window_hooks;
  hooks.refresh_all = [] {
    if (CCardSplitter *w = OpenWindow()) w->RefreshAll();
  };
  hooks.has_enclosures = [] {
    CCardSplitter *w = OpenWindow();
    return w && w->HasEnclosures() != 0;
  };
  hooks.reread_logical_drives = [] {
    if (CCardSplitter *w = OpenWindow()) w->LoadLogicalDrives();
  };
  hooks.collect_hot_spares = [] {
    CCardSplitter *w = OpenWindow();
    return w ? w->CollectHotSpareDrives() : 0;
  };
  hooks.show_current_controller = [] {
    if (CCardSplitter *w = OpenWindow()) w->ShowCurrentController();
  };
  // A re-probe of the window's server and an opened configuration reload it.
  app.refresh_controller_window = hooks.refresh_all;
  app.Context().refresh_controller_window = hooks.refresh_all;
}

} // namespace san
