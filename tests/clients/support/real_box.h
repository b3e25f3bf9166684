// Answers the real message boxes a window shows (plat::QtInteraction, as
// main() has it): while it lives, every 10 ms it hands the box on top, once
// it is visible, to answer, which presses, types or leaves it and returns
// true when no further box is to be answered.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace clienttest {

class RealBoxAnswerer {
public:
  explicit RealBoxAnswerer(std::function<bool(QMessageBox &)> answer) : answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (box && box->isVisible() && answer_(*box)) timer_.stop();
    });
    timer_.start(10);
  }
  RealBoxAnswerer(const RealBoxAnswerer &) = delete;
  RealBoxAnswerer &operator=(const RealBoxAnswerer &) = delete;

private:
  std::function<bool(QMessageBox &)> answer_;
  QTimer timer_;
};

} // namespace clienttest
