#include "clients/san/card/item_drawing.h"

#include <QPainterPath>
#include <array>
#include <map>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/common/shell/text_fit.h"

namespace san {

namespace {

constexpr std::array<int, 17> kMemberBars = {237, 242, 241, 234, 657, 240, 266, 267, 268,
                                             236, 269, 270, 553, 641, 642, 603, 238};
constexpr std::array<int, 16> kDeviceBitmaps = {247, 249, 248, 585, 657, 586, 247, 587,
                                                253, 255, 256, 585, 656, 586, 253, 587};
constexpr std::array<int, 12> kLogicalDriveBitmaps = {229, 235, 232, 230, 233, 233,
                                                       257, 308, 309, 307, 233, 310};

// A drive's cell.
constexpr int kDeviceCellWidth = 40, kDeviceCellHeight = 24;
// The member bars drawn crossed out: a dead or failed drive.
bool CrossedBar(int id) { return id == 234 || id == 267 || id == 642; }

// What a picture looks like: its size and colours. Pictures of drives in
// trouble are red or amber, spares blue, other devices grey-violet.
struct Look {
  int width, height;
  QColor fill, mark;
};

Look LookOf(int id) {
  static const std::map<int, QColor> fills = {
      {237, QColor(0, 160, 0)},   {242, QColor(230, 230, 230)}, {241, QColor(40, 90, 220)},
      {234, QColor(200, 0, 0)},   {657, QColor(230, 200, 0)},   {240, QColor(230, 140, 0)},
      {266, QColor(230, 140, 0)}, {267, QColor(160, 0, 0)},     {268, QColor(230, 200, 0)},
      {236, QColor(128, 128, 128)}, {269, QColor(120, 100, 170)}, {270, QColor(120, 100, 170)},
      {553, QColor(0, 130, 130)}, {641, QColor(230, 200, 0)},   {642, QColor(200, 0, 0)},
      {603, QColor(90, 90, 160)}, {238, QColor(150, 150, 150)}, {261, QColor(160, 160, 160)},
      {652, QColor(0, 100, 160)}, {588, QColor(0, 0, 128)},
      {247, QColor(0, 160, 0)},   {249, QColor(230, 230, 230)}, {248, QColor(40, 90, 220)},
      {585, QColor(200, 0, 0)},   {586, QColor(230, 140, 0)},   {587, QColor(160, 0, 0)},
      {253, QColor(0, 200, 0)},   {255, QColor(255, 255, 255)}, {256, QColor(80, 130, 255)},
      {656, QColor(255, 220, 0)}, {518, QColor(150, 150, 150)},
      {229, QColor(0, 160, 0)},   {235, QColor(230, 200, 0)},   {232, QColor(200, 0, 0)},
      {230, QColor(40, 90, 220)}, {233, QColor(150, 150, 150)}, {257, QColor(0, 220, 0)},
      {308, QColor(255, 230, 0)}, {309, QColor(255, 40, 40)},   {307, QColor(80, 130, 255)},
      {310, QColor(190, 190, 190)}, {265, QColor(96, 96, 96)}};
  const auto it = fills.find(id);
  const QColor fill = it == fills.end() ? QColor() : it->second;
  const bool device = id == 518 || (id >= 247 && id <= 256) || (id >= 585 && id <= 587) || id == 656;
  const bool logical = id == 229 || id == 230 || id == 232 || id == 233 || id == 235 || id == 257 ||
                       (id >= 307 && id <= 310);
  const bool highlighted = id == 257 || (id >= 307 && id <= 310) || (id >= 253 && id <= 256) || id == 656;
  if (id == kBitmapTargetPanel) return {80, 282, fill, QColor(64, 64, 64)};
  // The configuration pages' own pictures.
  if (id == kBitmapFreeCell) return {40, 24, QColor(208, 208, 208), QColor(160, 160, 160)};
  // Dark enough that white labels and greyed ones (0x808080) both read.
  if (id == kBitmapArray) return {56, 24, QColor(0, 32, 112), QColor(0, 0, 0)};
  if (id == kBitmapUnmarked) return {16, 16, QColor(255, 255, 255), QColor(96, 96, 96)};
  if (id == kBitmapFreeSelected) return {31, 16, QColor(255, 255, 160), QColor(0, 0, 0)};
  if (id == kBitmapFree) return {31, 16, QColor(224, 224, 224), QColor(128, 128, 128)};
  if (device) return {kDeviceCellWidth, kDeviceCellHeight, fill, highlighted ? QColor(255, 255, 255) : QColor(0, 0, 0)};
  if (logical) return {31, 16, fill, highlighted ? QColor(255, 255, 255) : QColor(0, 0, 0)};
  return {51, 16, fill, QColor(0, 0, 0)};
}

} // namespace

int MemberBarBitmap(const CDiskItem &item) {
  if (!item.present) return kBitmapEmptySlot;
  if (item.target_view) return kBitmapTargetView;
  if (item.selected) return kBitmapArrayMember;
  return item.display_kind < kMemberBars.size() ? kMemberBars[item.display_kind] : kBitmapEmptySlot;
}

int DeviceBitmap(const CDiskItem &item) {
  if (item.display_kind >= 8) return kDeviceBitmapOther;
  return kDeviceBitmaps[size_t(item.selected) * 8 + item.display_kind];
}

int LogicalDriveBitmap(uint32_t state, uint32_t highlight) {
  const size_t index = size_t(highlight ? 6 : 0) + std::min<uint32_t>(state, 5);
  return kLogicalDriveBitmaps[index];
}

MemberTexts MemberBarTexts(const CDiskItem &item) {
  if (!item.present) return {};
  if (item.selected) {
    if (item.array == kNoItemArray) return {};
    return {"A" + std::to_string(item.array) + "-" + std::to_string(item.place), std::to_string(item.size)};
  }
  MemberTexts texts{std::to_string(item.target), ""};
  if (item.display_kind < 10 && !item.target_view) texts.right = std::to_string(item.size);
  return texts;
}

std::string RaidColumnText(uint8_t raid) { return raid <= 9 ? common::RaidLevelName(raid) : "Unknown"; }

namespace {

QImage Picture(int id, const Look &look) {
  if (!look.fill.isValid()) return {};
  QImage image(look.width, look.height, QImage::Format_RGB32);
  image.fill(look.fill);
  QPainter p(&image);
  p.setPen(look.mark);
  p.drawRect(0, 0, look.width - 1, look.height - 1);
  if (id == kBitmapFreeCell || id == kBitmapFree || id == kBitmapFreeSelected) {
    p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
    p.drawRect(3, 3, look.width - 7, look.height - 7);
  } else if (id == kBitmapArray) {
    // A raised edge just inside the frame, clear of the label's room.
    p.setPen(QColor(255, 255, 255));
    p.drawRect(1, 1, look.width - 3, look.height - 3);
  } else if (id == kBitmapEmptySlot) {
    p.setPen(QColor(120, 120, 120));
    p.drawLine(2, look.height / 2, look.width - 3, look.height / 2);
  } else if (look.width == 31) {
    // A logical drive: a stack of platters.
    p.drawEllipse(QRect(4, 2, 22, 5));
    p.drawEllipse(QRect(4, 8, 22, 5));
  } else if (look.width == 40) {
    p.drawRect(3, 12, 9, 8); // the drive's face, below the size's line
  } else if (look.height == 16 && CrossedBar(id)) {
    p.drawLine(1, 1, look.width - 2, look.height - 2); // dead or failed: crossed
    p.drawLine(1, look.height - 2, look.width - 2, 1);
  }
  return image;
}

} // namespace

QImage ItemBitmap(int id) { return Picture(id, LookOf(id)); }

QFont ItemFont(int pixel_height, int weight) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_height);
  font.setBold(weight >= 600);
  return font;
}

void DrawMember(QPainter &painter, const CDiskItem &item, int x, int y) {
  const int id = MemberBarBitmap(item);
  painter.drawImage(x, y, ItemBitmap(id));
  if (!item.present) return;
  const MemberTexts texts = MemberBarTexts(item);
  painter.save();
  // A crossed-out bar's texts stand on ground of their own, in white on its
  // red: the cross shows around them, not through them.
  const bool crossed = CrossedBar(id);
  painter.setPen(item.selected || crossed ? Qt::white : Qt::black);
  // The texts' ink keeps a pixel of ground from the bar's frame (lines at
  // 0 and 50, 0 and 15) and from the focus frame (1 and 48, 1 and 13); the
  // size starts at 18 unless the label reaches further.
  common::DrawTextInkPair(painter, QRect(x + 3, y + 3, 44, 9), QString::fromStdString(texts.left),
                          QString::fromStdString(texts.right), item.selected ? x + 3 : x + 18,
                          crossed ? LookOf(id).fill : QColor());
  if (item.focus) {
    painter.setPen(Qt::DotLine);
    painter.drawRect(x + 1, y + 1, 47, 12);
  }
  painter.restore();
}

void DrawDevice(QPainter &painter, const CDiskItem &item, int x, int y) {
  if (!item.present) return;
  // A drive's picture at a drive's size: the one being added (657) is also a
  // member bar's of 51 x 16.
  Look look = LookOf(DeviceBitmap(item));
  look.width = kDeviceCellWidth;
  look.height = kDeviceCellHeight;
  painter.drawImage(x, y, Picture(DeviceBitmap(item), look));
  painter.save();
  // The texts' ink keeps a pixel of ground from the focus frame (lines at
  // 1 and 38, 1 and 22) and from the drive's face (x 3 to 12, y 12 to 20):
  // the size across the top, the address right of the face.
  common::DrawTextInk(painter, QRect(x + 3, y + 3, 34, 8), Qt::AlignRight | Qt::AlignTop, QString::number(item.size));
  common::DrawTextInk(painter, QRect(x + 14, y + 13, 23, 8), Qt::AlignRight | Qt::AlignBottom,
                      QStringLiteral("%1-%2").arg(item.channel).arg(item.target));
  if (item.focus) {
    painter.setPen(Qt::DotLine);
    painter.drawRect(x + 1, y + 1, 37, 21);
  }
  painter.restore();
}

} // namespace san
