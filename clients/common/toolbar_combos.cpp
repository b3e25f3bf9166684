/*
 * Computes the two toolbar lists' rectangles from the last separator, and reruns a callback when
 * the watched object's geometry events arrive.
 */
#include "clients/common/toolbar_combos.h"

#include <QEvent>
#include <algorithm>

namespace common {
namespace {
constexpr int kComboUnits = 22;
constexpr int kComboListHeight = 100;
} // namespace

// A separator at left 300, 10 wide, puts the group list at 310, 220 wide, and the controller list
// at 540.
ComboPlacement PlaceToolbarCombos(const QRect &separator, int minimum_left) {
  const int w = separator.width() > 0 ? separator.width() : 8;
  const int top = separator.top();
  const int group_left = std::max(separator.left() + separator.width(), minimum_left);
  const int controller_left = group_left + kComboUnits * w + w;
  return {QRect(group_left, top, kComboUnits * w, kComboListHeight),
          QRect(controller_left, top, kComboUnits * w, kComboListHeight)};
}

GeometryWatcher::GeometryWatcher(QObject *watched, std::function<void()> on_change)
    : QObject(watched), on_change_(std::move(on_change)) {
  watched->installEventFilter(this);
}

bool GeometryWatcher::eventFilter(QObject *, QEvent *event) {
  // The callback runs before the watched object handles the event, and must not be empty.
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
    on_change_();
  return false;
}

} // namespace common
