/*
 * Turns a tab widget's change signal, which comes after the change, into a leave step that can
 * refuse and an enter step.
 */
#include "clients/host/shell/sheet_pages.h"

#include <QTabWidget>

namespace host {

SheetPageSwitch::SheetPageSwitch(QTabWidget *tabs, std::function<bool(int)> leave, std::function<void(int)> enter)
    : QObject(tabs), tabs_(tabs), leave_(std::move(leave)), enter_(std::move(enter)), shown_(tabs->currentIndex()) {
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
}

void SheetPageSwitch::OnTabChanged(int index) {
  if (returning_ || index == shown_ || index < 0) return;
  if (!leave_(shown_)) {
    // setCurrentIndex emits currentChanged at once and so calls this method again; the flag makes
    // that nested call return.
    returning_ = true;
    tabs_->setCurrentIndex(shown_);
    returning_ = false;
    return;
  }
  shown_ = index;
  enter_(index);
}

} // namespace host
