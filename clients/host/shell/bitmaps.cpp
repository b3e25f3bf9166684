#include "clients/host/shell/bitmaps.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

namespace host {
namespace {

struct BitmapSpec {
  int id;
  int width;
  int height;
  QRgb fill;
};

// The bitmaps the host client's windows draw by id, with their sizes.
constexpr BitmapSpec kBitmaps[] = {
    {208, 52, 91, 0xffb8b8c8},  // Global Status server picture
    {210, 14, 20, 0xff00a000},  // wizard step done mark
    {221, 155, 20, 0xffc0c8d8}, // Global Status tile header
    {222, 136, 200, 0xff305080}, // wizard side picture
    {229, 31, 16, 0xff4080c0},  // existing logical drive
    {257, 31, 16, 0xff40c040},  // new logical drive
    {258, 40, 24, 0xffc0c0c0},  // empty array slot
    {265, 80, 282, 0xff808080}, // target column of the Target ID view
    {274, 85, 25, 0xffe0e0e0},  // server summary plate
    {275, 8, 5, 0xff606060},    // server summary plate edge
    {603, 51, 16, 0xff2060a0},  // single controller
    {606, 136, 200, 0xff4060a0}, // wizard welcome picture
    {659, 56, 24, 0xff806040},  // disk array label
    {720, 51, 16, 0xff2080a0},  // second controller of a pair
    {721, 51, 16, 0xff20a080},  // first controller of a pair
    {759, 56, 24, 0xffa08040},  // selected disk array label
    {313, 500, 250, 0xff1c3c6c}, // splash picture
    {775, 31, 16, 0xffa0a0a0},  // free logical drive row, selected
    {776, 31, 16, 0xffd0d0d0},  // free logical drive row
    {781, 31, 16, 0xff40a0e0},  // selected logical drive
};

const BitmapSpec *FindSpec(int id) {
  for (const auto &spec : kBitmaps)
    if (spec.id == id) return &spec;
  return nullptr;
}

} // namespace

QImage HostBitmap(int bitmap_id) {
  const BitmapSpec *spec = FindSpec(bitmap_id);
  if (!spec) return {};
  QImage image(spec->width, spec->height, QImage::Format_RGB32);
  image.fill(QColor::fromRgb(spec->fill));
  QPainter p(&image);
  // A raised edge: light top and left, dark bottom and right.
  p.setPen(QColor(Qt::white));
  p.drawLine(0, 0, spec->width - 1, 0);
  p.drawLine(0, 0, 0, spec->height - 1);
  p.setPen(QColor(Qt::black));
  p.drawLine(0, spec->height - 1, spec->width - 1, spec->height - 1);
  p.drawLine(spec->width - 1, 0, spec->width - 1, spec->height - 1);
  if (bitmap_id == kSplashBitmap) {
    p.setPen(QColor(Qt::white));
    QFont title = p.font();
    title.setPixelSize(36);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 70, spec->width, 60), Qt::AlignCenter, "Kiv Manager");
    title.setPixelSize(14);
    title.setBold(false);
    p.setFont(title);
    p.drawText(QRect(0, 200, spec->width, 24), Qt::AlignCenter, "Starting...");
  }
  return image;
}

int DrawDibWithPalette(QPainter &painter, int bitmap_id) {
  QImage image = HostBitmap(bitmap_id);
  if (!image.isNull()) painter.drawImage(0, 0, image);
  return 0;
}

int DrawBitmapResource(QPainter &painter, int bitmap_id, int x, int y, int width, int height) {
  QImage image = HostBitmap(bitmap_id);
  if (image.isNull()) return 0;
  QImage memory(image.size(), QImage::Format_RGB32);
  {
    QPainter dc(&memory);
    DrawDibWithPalette(dc, bitmap_id);
  }
  painter.drawImage(QPoint(x, y), memory, QRect(0, 0, width, height));
  return 1;
}

void DrawNumber(QPainter &painter, int x, int y, unsigned value) {
  painter.drawText(x, y + QFontMetrics(painter.font()).ascent(), QString::number(value));
}

} // namespace host
