#include "clients/common/shell/toolbar_combos.h"

#include <QComboBox>
#include <QEvent>
#include <QLayout>
#include <QToolBar>
#include <algorithm>

namespace common {
namespace {
constexpr int kComboUnits = 22;
constexpr int kComboListHeight = 100;
} // namespace

ComboPlacement PlaceToolbarCombos(const QRect &separator, int minimum_left) {
  const int w = separator.width() > 0 ? separator.width() : 8;
  const int top = separator.top();
  const int group_left = std::max(separator.left() + separator.width(), minimum_left);
  const int controller_left = group_left + kComboUnits * w + w;
  return {QRect(group_left, top, kComboUnits * w, kComboListHeight),
          QRect(controller_left, top, kComboUnits * w, kComboListHeight)};
}

void LayOutToolbarCombos(QToolBar *toolbar, QAction *last_separator, QComboBox *group, QComboBox *controller,
                         int minimum_left) {
  if (!last_separator || !group || !controller) return;
  // Before the toolbar's layout has placed its items, and while the separator
  // sits in the extension menu of a toolbar too narrow for it, its rectangle
  // is not where it shows: the lists stay where they are.
  const QWidget *separator = toolbar->widgetForAction(last_separator);
  if (!separator || !separator->isVisibleTo(toolbar)) return;
  const ComboPlacement place = PlaceToolbarCombos(toolbar->actionGeometry(last_separator), minimum_left);
  const int height = group->sizeHint().height();
  const int top = std::max(0, (toolbar->height() - height) / 2);
  group->setGeometry(place.group.left(), top, place.group.width(), height);
  const int controller_width = std::max(place.controller.width(), controller->minimumSizeHint().width());
  controller->setGeometry(place.controller.left(), top, controller_width, height);
  toolbar->setMinimumWidth(place.controller.left() + controller_width);
}

void PlaceToolbarCombosOnChange(QToolBar *toolbar, QAction *last_separator, QComboBox *group,
                                QComboBox *controller, std::function<int()> minimum_left) {
  new GeometryWatcher(toolbar,
                      [=] { LayOutToolbarCombos(toolbar, last_separator, group, controller, minimum_left()); });
  // Once now at the toolbar's full width, so the frame's minimum size holds
  // the lists before the frame is first placed and shown.
  toolbar->resize(toolbar->sizeHint());
  if (QLayout *layout = toolbar->layout()) layout->activate();
  LayOutToolbarCombos(toolbar, last_separator, group, controller, minimum_left());
}

void FillGroupCombo(QComboBox &combo, const ServerGroupTable &table) {
  combo.clear();
  for (const ServerGroup &group : table.groups)
    if (!group.empty()) combo.addItem(QString::fromStdString(group[0]));
  combo.insertItem(0, kAllServers);
  combo.setCurrentIndex(-1);
  if (!table.current_group.empty())
    combo.setCurrentIndex(
        combo.findText(QString::fromStdString(table.current_group[0]), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

GeometryWatcher::GeometryWatcher(QObject *watched, std::function<void()> on_change)
    : QObject(watched), on_change_(std::move(on_change)) {
  watched->installEventFilter(this);
}

bool GeometryWatcher::eventFilter(QObject *, QEvent *event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
    on_change_();
  return false;
}

} // namespace common
