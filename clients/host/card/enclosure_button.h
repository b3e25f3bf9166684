// CEnclosureButton: the controller view's owner-drawn "Enclosure" button
// (control 12289) with the controller's overall enclosure status in a
// state box: 0 OK, 1 warning, 2 critical.
#pragma once

#include <QPushButton>

namespace host {

inline constexpr int kEnclosureButtonId = 12289;

class CEnclosureButton : public QPushButton {
public:
  explicit CEnclosureButton(QWidget *parent = nullptr);
  // SetState: stores the status and draws the button again.
  void SetState(int status);
  int State() const { return status_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int status_ = 0;
};

} // namespace host
