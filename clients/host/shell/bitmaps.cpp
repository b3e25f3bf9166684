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
    {208, 52, 91, 0xffe8e8f0},  // Global Status server picture (light: the red offline mark reads on it)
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
    {677, 16, 16, 0xffc02020},  // a drive found offline (Installation Aborted)
    {746, 16, 16, 0xff20a040},  // a drive found (Installation Aborted)
    {751, 90, 40, 0xff2f6f4f},  // Cluster Map controller picture
    {720, 51, 16, 0xff2080a0},  // second controller of a pair
    {721, 51, 16, 0xff20a080},  // first controller of a pair
    {759, 56, 24, 0xffa08040},  // selected disk array label
    {313, 500, 250, 0xff1c3c6c}, // splash picture
    {781, 31, 16, 0xff40a0e0},  // selected logical drive
};

// The drive and logical-drive pictures the items draw (wizard/item_drawing):
// colour by state, lighter when marked, tinted per channel in the channel
// tables. Ids shared by two tables are one picture.
constexpr BitmapSpec kItemBitmaps[] = {
    {247, 40, 24, 0xff30a030}, // drive, online
    {249, 40, 24, 0xffd0d0d0}, // drive, unconfigured
    {248, 40, 24, 0xffe0c020}, // drive, hot spare
    {585, 40, 24, 0xffc03030}, // drive, failed
    {657, 40, 24, 0xff40c0c0}, // drive, being added
    {586, 40, 24, 0xffe08020}, // drive, rebuilding
    {587, 40, 24, 0xffa04040}, // drive, rebuild failed
    {782, 40, 24, 0xff8080c0}, // drive, other disk state
    {1832, 40, 24, 0xffc0a040}, // drive, dedicated spare
    {253, 40, 24, 0xff97cf97}, // marked drive, online
    {255, 40, 24, 0xffe7e7e7}, // marked drive, unconfigured
    {256, 40, 24, 0xffefdf8f}, // marked drive, hot spare
    {656, 40, 24, 0xff9fdfdf}, // marked drive, being added
    {1831, 40, 24, 0xffdfcf9f}, // marked drive, dedicated spare
    {760, 40, 24, 0xff24784c}, // channel 0 drive, online
    {768, 40, 24, 0xff9c9cc4}, // channel 0 drive, unconfigured
    {776, 40, 24, 0xffa8a018}, // channel 0 drive, hot spare
    {755, 40, 24, 0xff90244c}, // channel 0 drive, failed
    {749, 40, 24, 0xff3090b8}, // channel 0 drive, being added
    {772, 40, 24, 0xffa86040}, // channel 0 drive, rebuilding
    {764, 40, 24, 0xff783058}, // channel 0 drive, rebuild failed
    {783, 40, 24, 0xff6060b8}, // channel 0 drive, other disk state
    {1827, 40, 24, 0xff907858}, // channel 0 drive, dedicated spare
    {761, 40, 24, 0xff249624}, // channel 1 drive, online
    {769, 40, 24, 0xff9cba9c}, // channel 1 drive, unconfigured
    {777, 40, 24, 0xffa8ae18}, // channel 1 drive, hot spare
    {756, 40, 24, 0xff904224}, // channel 1 drive, failed
    {750, 40, 24, 0xff30ae90}, // channel 1 drive, being added
    {773, 40, 24, 0xffa87e18}, // channel 1 drive, rebuilding
    {765, 40, 24, 0xff784e30}, // channel 1 drive, rebuild failed
    {784, 40, 24, 0xff607e90}, // channel 1 drive, other disk state
    {1828, 40, 24, 0xff909630}, // channel 1 drive, dedicated spare
    {762, 40, 24, 0xff477847}, // channel 2 drive, online
    {770, 40, 24, 0xffbf9cbf}, // channel 2 drive, unconfigured
    {778, 40, 24, 0xffcb903b}, // channel 2 drive, hot spare
    {757, 40, 24, 0xffb32447}, // channel 2 drive, failed
    {753, 40, 24, 0xff5390b3}, // channel 2 drive, being added
    {774, 40, 24, 0xffcb603b}, // channel 2 drive, rebuilding
    {766, 40, 24, 0xff9b3053}, // channel 2 drive, rebuild failed
    {785, 40, 24, 0xff8360b3}, // channel 2 drive, other disk state
    {1829, 40, 24, 0xffb37853}, // channel 2 drive, dedicated spare
    {763, 40, 24, 0xff428c24}, // channel 3 drive, online
    {771, 40, 24, 0xffbab09c}, // channel 3 drive, unconfigured
    {779, 40, 24, 0xffc6a418}, // channel 3 drive, hot spare
    {758, 40, 24, 0xffae3824}, // channel 3 drive, failed
    {754, 40, 24, 0xff4ea490}, // channel 3 drive, being added
    {775, 40, 24, 0xffc65830}, // channel 3 drive, rebuilding
    {767, 40, 24, 0xff964430}, // channel 3 drive, rebuild failed
    {786, 40, 24, 0xff7e7490}, // channel 3 drive, other disk state
    {1830, 40, 24, 0xffae8c30}, // channel 3 drive, dedicated spare
    {237, 51, 16, 0xff30a030}, // member bar, state 0
    {242, 51, 16, 0xffd0d0d0}, // member bar, state 1
    {241, 51, 16, 0xffe0c020}, // member bar, state 2
    {234, 51, 16, 0xffc03030}, // member bar, state 3
    {240, 51, 16, 0xffe08020}, // member bar, state 5
    {266, 51, 16, 0xff30a030}, // member bar, state 6
    {267, 51, 16, 0xffa04040}, // member bar, state 7
    {1825, 51, 16, 0xff8080c0}, // member bar, state 8
    {268, 51, 16, 0xffc0a040}, // member bar, state 9
    {236, 51, 16, 0xff6080a0}, // member bar, state 10
    {269, 51, 16, 0xff8060a0}, // member bar, state 11
    {270, 51, 16, 0xffa06080}, // member bar, state 12
    {553, 51, 16, 0xff909090}, // member bar, state 13
    {641, 51, 16, 0xff7090b0}, // member bar, state 14
    {642, 51, 16, 0xff90b070}, // member bar, state 15
    {238, 51, 16, 0xff505050}, // member bar, state 19
    {261, 51, 16, 0xffc0c0c0}, // empty member bar
    {652, 51, 16, 0xffb06060}, // member bar, status mark
    {588, 51, 16, 0xff80c0ff}, // member bar, shown as an array member
    {788, 51, 16, 0xffc0a040}, // member bar, dedicated spare
    {235, 31, 16, 0xffe0a020}, // logical drive critical
    {232, 31, 16, 0xffc03030}, // logical drive offline
    {230, 31, 16, 0xff808080}, // logical drive, state 3
    {233, 31, 16, 0xffd0d0d0}, // new logical drive
    {308, 31, 16, 0xfff0c040}, // selected logical drive critical
    {309, 31, 16, 0xffe05050}, // selected logical drive offline
    {307, 31, 16, 0xffa0a0a0}, // selected logical drive, state 3
    {310, 31, 16, 0xffe8e8e8}, // selected new logical drive
};

const BitmapSpec *FindSpec(int id) {
  for (const auto &spec : kBitmaps)
    if (spec.id == id) return &spec;
  for (const auto &spec : kItemBitmaps)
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
