// The bitmaps of the Global Status view, the controller combo and the
// Installation Aborted dialog, painted at the sizes the windows place them.
#include <QLinearGradient>
#include <QPainter>

#include "clients/san/shell/shell_images.h"

namespace san {
namespace {

QImage Blank(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// The name bar: a light band with a darker lower edge.
QImage NameBar() {
  QImage image = Blank(155, 20);
  QPainter p(&image);
  QLinearGradient band(0, 0, 0, 20);
  band.setColorAt(0, QColor(236, 240, 248));
  band.setColorAt(1, QColor(196, 206, 226));
  p.fillRect(image.rect(), band);
  p.setPen(QColor(120, 130, 160));
  p.drawLine(0, 19, 154, 19);
  return image;
}

// A server tower: a grey cabinet with drive bays and a power light.
QImage ServerPicture() {
  QImage image = Blank(52, 91);
  QPainter p(&image);
  // The name plate the state light and the system's name sit on (the
  // view draws them at y 5 to 13 of the picture).
  p.fillRect(QRect(0, 0, 50, 14), QColor(226, 228, 234));
  p.setPen(QColor(150, 154, 164));
  p.drawRect(QRect(0, 0, 49, 13));
  // Light enough that the red offline mark drawn on it reads (and on its
  // inverted form, dark, of a selected tile).
  p.fillRect(QRect(4, 12, 42, 76), QColor(232, 234, 240));
  p.setPen(QColor(70, 74, 84));
  p.drawRect(QRect(4, 12, 41, 75));
  for (int bay = 0; bay < 5; ++bay) {
    const QRect slot(10, 42 + 8 * bay, 30, 5);
    p.fillRect(slot, QColor(96, 100, 110));
    p.fillRect(QRect(slot.right() - 3, slot.top() + 1, 2, 3), QColor(90, 200, 90));
  }
  p.fillRect(QRect(36, 80, 4, 3), QColor(60, 200, 60));
  return image;
}

// A class plate and its tab: a raised bar the summary is written on.
QImage ClassPlate() {
  QImage image = Blank(85, 25);
  QPainter p(&image);
  p.fillRect(QRect(0, 2, 85, 21), QColor(222, 222, 222));
  p.setPen(Qt::white);
  p.drawLine(0, 2, 84, 2);
  p.setPen(QColor(128, 128, 128));
  p.drawLine(0, 22, 84, 22);
  p.drawLine(84, 2, 84, 22);
  return image;
}

QImage PlateTab() {
  QImage image = Blank(8, 5);
  image.fill(QColor(128, 128, 128));
  return image;
}

// A controller plate of the combo: dark blue, with a band that marks the
// first (upper) or second (lower) controller of a pair.
QImage ControllerPlate(int band) {
  QImage image = Blank(51, 16);
  QPainter p(&image);
  p.fillRect(image.rect(), QColor(30, 50, 110));
  p.setPen(QColor(10, 20, 60));
  p.drawRect(QRect(0, 0, 50, 15));
  // The pair's band over the edge, clear of the number's room (rows 3 to 12).
  if (band == 1) p.fillRect(QRect(0, 0, 51, 2), QColor(230, 170, 30));
  if (band == 2) p.fillRect(QRect(0, 14, 51, 2), QColor(230, 170, 30));
  return image;
}

QImage DriveMark(bool offline) {
  QImage image = Blank(16, 16);
  QPainter p(&image);
  p.fillRect(QRect(2, 4, 12, 8), QColor(150, 150, 160));
  p.setPen(QColor(60, 60, 70));
  p.drawRect(QRect(2, 4, 11, 7));
  if (offline) {
    p.setPen(QPen(QColor(220, 0, 0), 2));
    p.drawLine(3, 3, 13, 13);
    p.drawLine(3, 13, 13, 3);
  }
  return image;
}

} // namespace

QImage ViewBitmap(int bitmap_id) {
  switch (bitmap_id) {
  case 221: return NameBar();
  case 208: return ServerPicture();
  case 274: return ClassPlate();
  case 275: return PlateTab();
  case 603: return ControllerPlate(0);
  case 721: return ControllerPlate(1);
  case 720: return ControllerPlate(2);
  case 746: return DriveMark(false);
  case 677: return DriveMark(true);
  }
  return {};
}

} // namespace san
