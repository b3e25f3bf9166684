/*
 * Supplies pictures by resource number, painting the splash screens, host state marks and toolbar
 * glyphs in code instead of loading them. SanBitmap and SanIcon pick a painter by number; numbers
 * SanBitmap does not know go on to ViewBitmap, while SanIcon answers them with an empty icon.
 * Nothing is cached here, so asking again for a painted picture paints it again. Text and pixmaps
 * need a running Qt GUI application.
 */
#include "clients/san/shell/shell_images.h"

#include "clients/common/shell/app_pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

namespace san {
namespace {

constexpr int kSplashWidth = 400;
constexpr int kSplashHeight = 240;

// A splash bitmap: a gradient, the product's name and a band of disks.
QImage Splash(const char *name, QColor top, QColor bottom) {
  QImage image(kSplashWidth, kSplashHeight, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 0, kSplashHeight);
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  p.fillRect(image.rect(), gradient);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(28);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(0, 40, kSplashWidth, 60), Qt::AlignCenter, name);
  for (int i = 0; i < 6; ++i) {
    // Left edges run from 70 to 295 in steps of 45, leaving 9 pixels between disks and about 70 at
    // either side of the 400.
    const QRect disk(70 + i * 45, 130, 36, 56);
    p.fillRect(disk, QColor(230, 230, 230));
    p.setPen(QColor(40, 40, 40));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so it is
    // shrunk to stay on the disk.
    p.drawRect(disk.adjusted(0, 0, -1, -1));
    // The fifth light is amber, the others green.
    p.fillRect(QRect(disk.left() + 6, disk.bottom() - 10, 8, 4), i == 4 ? QColor(220, 160, 0) : QColor(0, 170, 0));
  }
  p.setPen(QColor(255, 255, 255, 200));
  font.setPixelSize(11);
  font.setBold(false);
  p.setFont(font);
  p.drawText(QRect(0, 205, kSplashWidth, 20), Qt::AlignCenter, "Starting...");
  return image;
}

// A toolbar glyph: a coloured plate with a short mark.
QImage Glyph(QColor colour, const char *mark) {
  QImage image(21, 19, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is cleared before the smoothed edges blend into it.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(160));
  p.drawRoundedRect(QRectF(1.5, 1.5, 18, 16), 3, 3);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(0, 0, 21, 19), Qt::AlignCenter, mark);
  return image;
}

// The host states' 10 x 10 marks: a filled disc in the state's colour.
QImage HostState(QColor colour) {
  QImage image(10, 10, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(170));
  // With the half-pixel inset the one-pixel outline reaches exactly from 0 to 10 and is not cut
  // off.
  p.drawEllipse(QRectF(0.5, 0.5, 9, 9));
  return image;
}

} // namespace

QImage SanBitmap(int bitmap_id) {
  switch (bitmap_id) {
  case 750: return Splash("Zudavidu Manager", QColor(20, 60, 130), QColor(5, 20, 60));
  case 748: return Splash("Tessarray Assistant", QColor(20, 110, 90), QColor(5, 40, 35));
  case 754: return Splash("Sorvane Tavmor", QColor(110, 40, 40), QColor(40, 10, 10));
  case 743: return HostState(QColor(150, 150, 150)); // not connected
  case 744: return HostState(QColor(0, 170, 0));     // connected
  case 745: return HostState(QColor(30, 90, 210));   // found
  }
  return ViewBitmap(bitmap_id);
}

QIcon SanIcon(int icon_id) {
  switch (icon_id) {
  case 3: return common::ApplicationIcon(common::ProgramPicture::kSan);
  case 621: return QIcon(QPixmap::fromImage(Glyph(QColor(0, 140, 0), "G")));
  case 622: return QIcon(QPixmap::fromImage(Glyph(QColor(120, 60, 160), "C")));
  }
  // An unknown number gives a null icon, which callers can test with isNull().
  return {};
}

} // namespace san
