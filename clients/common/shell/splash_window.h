// The clients' splash: a picture in a frameless window over the main frame
// at start-up. It goes when its 300 ms timer fires or the user presses a
// key or a mouse button anywhere, whichever comes first; the press still
// reaches its window. One exists at a time; the process keeps a pointer to
// it. Each client names the picture.
#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QWidget>

namespace common {

// SplashPlacement: the picture centred on the frame's rectangle.
QRect SplashPlacement(const QRect &frame, const QSize &bitmap);

class SplashWindow : public QWidget {
public:
  // Show: nothing while a splash exists or for a null picture. Centred
  // over frame's rectangle; with a saved show state of 2 (the frame opens
  // maximised) over the screen's work area.
  static void Show(QWidget *frame, const QImage &bitmap, int saved_show_state);
  // The splash while it exists, else none.
  static SplashWindow *Current();
  // Hide: destroys the splash (when one exists) and updates the main window.
  static void Hide();

  ~SplashWindow() override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  SplashWindow(QWidget *frame, QImage bitmap);
  QImage bitmap_;
};

// The splash's look at every message of the loop, as an application event
// filter: a key press or a mouse button press while a splash exists hides
// it; the event goes on to its window.
class SplashFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace common
