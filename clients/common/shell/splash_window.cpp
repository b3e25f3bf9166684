/*
 * Shows a start-up picture centred over the main frame and takes it away on a timer or a press.
 * Show creates the window and records it in g_splash; the timer and SplashFilter both end in Hide,
 * which works on that pointer and not on a window handed to it. The frame is the splash's parent,
 * so the splash dies with it, and the destructor then clears the pointer.
 */
#include "clients/common/shell/splash_window.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace common {
namespace {

constexpr int kSplashMs = 300;
constexpr int kMaximised = 2;

// The splash while it exists; its destructor clears it.
SplashWindow *g_splash = nullptr;

} // namespace

QRect SplashPlacement(const QRect &frame, const QSize &bitmap) {
  return QRect(frame.left() + (frame.width() - bitmap.width()) / 2,
               frame.top() + (frame.height() - bitmap.height()) / 2, bitmap.width(), bitmap.height());
}

SplashWindow::SplashWindow(QWidget *frame, QImage bitmap)
    : QWidget(frame, Qt::Window | Qt::FramelessWindowHint), bitmap_(std::move(bitmap)) {
  setObjectName("CSplashWnd");
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::ArrowCursor);
  setFixedSize(bitmap_.size());
}

SplashWindow::~SplashWindow() {
  // By the time a closed splash is destroyed, Hide has cleared the pointer and a newer splash may
  // hold it; the test leaves that one alone.
  if (g_splash == this) g_splash = nullptr;
}

void SplashWindow::Show(QWidget *frame, const QImage &bitmap, int saved_show_state) {
  if (g_splash || !frame || bitmap.isNull()) return;
  QRect over = frame->frameGeometry();
  if (saved_show_state == kMaximised && frame->screen()) over = frame->screen()->availableGeometry();
  auto *splash = new SplashWindow(frame, bitmap);
  splash->setGeometry(SplashPlacement(over, bitmap.size()));
  g_splash = splash;
  splash->show();
  splash->update();
  // With the splash as its context object, the timer does nothing once that splash has been
  // destroyed.
  QTimer::singleShot(kSplashMs, splash, [] { Hide(); });
}

SplashWindow *SplashWindow::Current() { return g_splash; }

void SplashWindow::Hide() {
  SplashWindow *splash = g_splash;
  if (!splash) return;
  QWidget *frame = splash->parentWidget();
  g_splash = nullptr;
  splash->close(); // deletes it
  if (frame) frame->update();
}

void SplashWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.drawImage(0, 0, bitmap_);
}

bool SplashFilter::eventFilter(QObject *, QEvent *event) {
  if (!SplashWindow::Current()) return false;
  switch (event->type()) {
  case QEvent::KeyPress: SplashWindow::Hide(); break;
  case QEvent::MouseButtonPress:
  // Presses on the title bar or window border come as this separate type.
  case QEvent::NonClientAreaMouseButtonPress: {
    const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
    if (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton) SplashWindow::Hide();
    break;
  }
  default: break;
  }
  return false;
}

} // namespace common
