// Where the device view draws each channel and member bar, and which bar
// a point hits. Cage coordinates start at the cage bitmap's corner; the
// picture puts the cage at (leftMargin, topMargin).
#include "clients/san/card/card_model.h"
#include "clients/san/shell/client_app.h"

namespace san {

namespace {
constexpr int kFirstColumnX = 10; // from the box's left edge
constexpr int kFirstRowY = 21;
} // namespace

int CardModel::ChannelBoxLeft(int channel) const {
  int x = 1;
  for (int c = 0; c < channel && c < kMaxCellChannels; ++c) x += channels[size_t(c)].box_width + 6;
  return x;
}

CardRect CardModel::MemberBarRect(int channel, int target) const {
  const int column = target / targetsPerColumn, row = target % targetsPerColumn;
  const int x = ChannelBoxLeft(channel) + kFirstColumnX + column * kColumnPitch;
  const int y = kFirstRowY + row * kRowPitch;
  return {x, y, x + kMemberBarWidth, y + kMemberBarHeight};
}

int CardModel::HitTestCell(CardPoint point) {
  const int y = point.y - cageRect.top;
  if (y < kFirstRowY) return -1;
  const int row = (y - kFirstRowY) / kRowPitch;
  if (row >= targetsPerColumn) return -1;
  for (int c = 0; c < d_.ChannelCount; ++c) {
    const int box_left = cageRect.left + ChannelBoxLeft(c);
    const ChannelLayout &channel = channels[size_t(c)];
    if (point.x < box_left || point.x >= box_left + channel.box_width + 6) continue;
    const int dx = point.x - (box_left + kFirstColumnX);
    if (dx < 0) return -1;
    const int column = dx / kColumnPitch;
    const int target = row + column * targetsPerColumn;
    if (column >= channel.columns || target >= d_.TargetsPerChannel || !DeviceCell(c, target).present) return -1;
    const CardRect bar = MemberBarRect(c, target);
    const CardRect in_view{bar.left + cageRect.left, bar.top + cageRect.top, bar.right + cageRect.left,
                           bar.bottom + cageRect.top};
    if (!in_view.Contains(point)) return -1;
    pressRect = {in_view.left + 1, in_view.top + 1, in_view.right - 1, in_view.bottom - 1};
    app_.m_nTarget = target;
    app_.m_nChannel = c;
    return d_.SlotOf(c, target);
  }
  return -1;
}

} // namespace san
