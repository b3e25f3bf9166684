/*
 * Puts a start-up bitmap in its own window and takes it down again. ShowSplash picks the bitmap by
 * edition, centres it and records the window in one file-wide pointer. The timer and SplashFilter
 * both end in HideSplash, which clears that pointer before it closes the window, so whichever
 * comes second finds nothing to do.
 */
#include "clients/san/splash_wnd.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "clients/san/shell_images.h"

namespace san {
namespace {

constexpr int kSplashMs = 300;
constexpr int kMaximised = 2;

// The splash while it exists; its destructor clears it.
CSplashWnd *g_splash = nullptr;

} // namespace

int SplashBitmapId(int edition) {
  switch (edition) {
  case 0:
  case 2: return 750;
  case 1: return 748;
  case 3: return 754;
  }
  return 0;
}

// A 400 x 300 bitmap over a 1000 x 700 frame at (100, 50) lands at left 100 + 300 = 400 and top 50
// + 200 = 250.
QRect SplashPlacement(const QRect &frame, const QSize &bitmap) {
  return QRect(frame.left() + (frame.width() - bitmap.width()) / 2,
               frame.top() + (frame.height() - bitmap.height()) / 2, bitmap.width(), bitmap.height());
}

CSplashWnd::CSplashWnd(QWidget *frame, QImage bitmap) : QWidget(frame, Qt::Window | Qt::FramelessWindowHint),
                                                         bitmap_(std::move(bitmap)) {
  setObjectName("CSplashWnd");
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::ArrowCursor);
  setFixedSize(bitmap_.size());
}

CSplashWnd::~CSplashWnd() {
  // HideSplash has already cleared the pointer when it closes the window, so the test keeps this
  // destructor from clearing a newer splash's pointer.
  if (g_splash == this) g_splash = nullptr;
}

void CSplashWnd::ShowSplash(QWidget *frame, int edition, bool enabled, int saved_show_state) {
  if (!enabled || g_splash || !frame) return;
  const QImage bitmap = SanBitmap(SplashBitmapId(edition));
  if (bitmap.isNull()) return;
  QRect over = frame->frameGeometry();
  if (saved_show_state == kMaximised && frame->screen()) over = frame->screen()->availableGeometry();
  auto *splash = new CSplashWnd(frame, bitmap);
  splash->setGeometry(SplashPlacement(over, bitmap.size()));
  g_splash = splash;
  splash->show();
  splash->update();
  // The splash is the timer's context object: if it is destroyed first, the call is dropped.
  QTimer::singleShot(kSplashMs, splash, [] { HideSplash(); });
}

CSplashWnd *CSplashWnd::Current() { return g_splash; }

void CSplashWnd::HideSplash() {
  CSplashWnd *splash = g_splash;
  if (!splash) return;
  // Read before close, since the splash must not be used after it.
  QWidget *frame = splash->parentWidget();
  g_splash = nullptr;
  splash->close(); // deletes it
  if (frame) frame->update();
}

void CSplashWnd::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.drawImage(0, 0, bitmap_);
}

bool SplashFilter::eventFilter(QObject *, QEvent *event) {
  if (!CSplashWnd::Current()) return false;
  switch (event->type()) {
  case QEvent::KeyPress: CSplashWnd::HideSplash(); break;
  case QEvent::MouseButtonPress:
  case QEvent::NonClientAreaMouseButtonPress: {
    const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
    if (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton)
      CSplashWnd::HideSplash();
    break;
  }
  default: break;
  }
  return false;
}

} // namespace san
