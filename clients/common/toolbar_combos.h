// The two drop-down lists on a client's toolbar (server group, controller)
// after its last separator, and a watcher that places them again whenever
// the toolbar's geometry changes.
#pragma once

#include <QObject>
#include <QRect>
#include <functional>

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
// them. Does nothing until the separator and the lists exist.
void LayOutToolbarCombos(QToolBar *toolbar, QAction *last_separator, QComboBox *group, QComboBox *controller,
                         int minimum_left);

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
