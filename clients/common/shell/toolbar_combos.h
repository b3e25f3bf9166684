// The two drop-down lists on a client's toolbar (server group, controller)
// after its last separator, a watcher that places them again whenever the
// toolbar's geometry changes, and the group list's items.
#pragma once

#include <QObject>
#include <QRect>
#include <functional>

#include "clients/common/files/server_groups.h"

class QAction;
class QComboBox;
class QToolBar;

namespace common {

// Where the lists go, given the last separator's rectangle: w = its width,
// 8 when 0; the group list from its right edge (at least minimum_left)
// 22 w wide; the controller list w further on, 22 w wide; both lists
// reach 100 pixels below the separator's top.
struct ComboPlacement {
  QRect group;
  QRect controller;
};
ComboPlacement PlaceToolbarCombos(const QRect &separator, int minimum_left);

// Puts both lists where PlaceToolbarCombos says for the toolbar's last
// separator, centred on the toolbar's height, and widens the toolbar to hold
// them; the controller list is widened further when its widest entry needs
// more (its minimum size hint). Does nothing until the separator and the
// lists exist, or while the toolbar does not show the separator (before its
// first layout, or with the separator in its extension menu).
void LayOutToolbarCombos(QToolBar *toolbar, QAction *last_separator, QComboBox *group, QComboBox *controller,
                         int minimum_left);

// PlaceToolbarCombosOnChange: lays the lists out (LayOutToolbarCombos)
// right away at the toolbar's full width, so the frame's minimum size holds
// them before it is placed; then on every change of the toolbar's geometry.
// minimum_left is asked each time.
void PlaceToolbarCombosOnChange(QToolBar *toolbar, QAction *last_separator, QComboBox *group,
                                QComboBox *controller, std::function<int()> minimum_left);

// The text of the group list's first item.
inline constexpr const char *kAllServers = "All Servers";

// FillGroupCombo: "All Servers", then each group's name in table order, the
// current group's own item selected (an exact, case-sensitive match, not
// the first that begins with its name); none selected without one.
void FillGroupCombo(QComboBox &combo, const ServerGroupTable &table);

// Runs on_change on the watched object's resize, show and layout request.
class GeometryWatcher : public QObject {
public:
  GeometryWatcher(QObject *watched, std::function<void()> on_change);

protected:
  bool eventFilter(QObject *, QEvent *event) override;

private:
  std::function<void()> on_change_;
};

} // namespace common
