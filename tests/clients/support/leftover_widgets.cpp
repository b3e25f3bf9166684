#include "tests/clients/support/leftover_widgets.h"

#include <QApplication>
#include <QWidget>

namespace clienttest {

std::vector<std::string> LeftoverWidgets() {
  // A deletion may queue further ones (a dialog that deletes its parts later).
  for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::vector<std::string> left;
  for (QWidget *widget : QApplication::topLevelWidgets()) {
    if (widget->parentWidget()) continue; // goes with its parent
    left.push_back(std::string(widget->metaObject()->className()) + " \"" + widget->objectName().toStdString() +
                   "\" titled \"" + widget->windowTitle().toStdString() + "\"");
  }
  return left;
}

} // namespace clienttest
