// F1 pressed in the boxes a program shows, the page its help opened read
// back through the browser recorder (help_browser.h).
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/clients/support/help_browser.h"
#include "tests/clients/support/user_path.h"

namespace clienttest {

// F1 pressed in a box the program shows while a step runs, as a user asks
// for help there: once the box shows (by default the modal message box
// whose text is text; else whatever find gives), F1 in it, and once the
// browser has been given a page more (or none came within a minute: the
// page goes through xdg-open and a browser process, slow on a busy host) the
// box answered by the key answer (by default Escape: No or Cancel). The
// event loop must run meanwhile (a box's own loop does).
class F1InBox {
public:
  using Find = std::function<QWidget *()>;
  using Answer = std::function<void(QWidget &box)>;

  F1InBox(const HelpBrowser &browser, const std::string &text, Answer answer = {})
      : F1InBox(browser, ModalBoxWithText(text), std::move(answer)) {}
  F1InBox(const HelpBrowser &browser, Find find, Answer answer = {})
      : browser_(browser), find_(std::move(find)), answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
    timer_.start(10);
  }

  // The modal message box showing text.
  static Find ModalBoxWithText(const std::string &text) {
    return [text]() -> QWidget * {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      return box && box->isVisible() && box->text().toStdString() == text ? box : nullptr;
    };
  }

  bool Pressed() const { return pressed_; }
  // The page the browser was given after F1, "" when none came.
  std::string Page() const {
    const std::vector<std::string> pages = browser_.Pages();
    return pages.size() > before_ ? pages[before_] : std::string();
  }

private:
  void Step() {
    QWidget *box = find_();
    if (!box) return;
    if (!pressed_) {
      pressed_ = true;
      before_ = browser_.Pages().size();
      give_up_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      auto *message = qobject_cast<QMessageBox *>(box);
      QWidget *focus = message && message->defaultButton() ? message->defaultButton() : box->focusWidget();
      PressF1On(focus ? focus : box);
      return;
    }
    if (browser_.Pages().size() <= before_ && std::chrono::steady_clock::now() < give_up_) return;
    timer_.stop();
    if (answer_) answer_(*box);
    else clienttest::PressKey(*box, Qt::Key_Escape);
  }

  const HelpBrowser &browser_;
  Find find_;
  Answer answer_;
  QTimer timer_;
  bool pressed_ = false;
  size_t before_ = 0;
  std::chrono::steady_clock::time_point give_up_;
};

} // namespace clienttest
