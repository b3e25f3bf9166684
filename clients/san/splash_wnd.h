// CSplashWnd: the edition's bitmap in a frameless window over the main
// frame at start-up. It goes when its 300 ms timer fires or the user
// presses a key or a mouse button anywhere, whichever comes first. One
// exists at a time; the process keeps a pointer to it.
#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QWidget>

namespace san {

// The bitmap of an edition's splash: 750 for editions 0 and 2, 748 for 1,
// 754 for 3; none (0) for any other.
int SplashBitmapId(int edition);

// SplashPlacement: the bitmap centred on the frame's rectangle.
QRect SplashPlacement(const QRect &frame, const QSize &bitmap);

class CSplashWnd : public QWidget {
public:
  // ShowSplash: nothing unless enabled, nor while a splash exists, nor for
  // an edition without a bitmap. Centred over frame's rectangle; with a
  // saved show state of 2 (the frame opens maximised) over the screen's
  // area that the maximised frame takes.
  static void ShowSplash(QWidget *frame, int edition, bool enabled, int saved_show_state);
  // The splash while it exists, else none.
  static CSplashWnd *Current();
  // HideSplash: destroys the splash (when one exists) and updates the
  // main window.
  static void HideSplash();

  ~CSplashWnd() override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  CSplashWnd(QWidget *frame, QImage bitmap);
  QImage bitmap_;
};

// SplashPreTranslate, as an application event filter: a key press or a
// mouse button press while a splash exists hides it; the event goes on
// to its window.
class SplashFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace san
