// The Target ID view: the logical units of one target of the controller
// window's controller, one member bar per unit. LunUnits holds its logic
// (the load, the hit test, the scroll ranges); CLunView draws it.
#pragma once

#include <QAbstractScrollArea>
#include <array>

#include "clients/platform/window_messages.h"
#include "clients/san/card/card_model.h"

namespace san {

inline constexpr int kMaxTargetLuns = 16;
inline constexpr int kLunPanelWidth = 213, kLunPanelHeight = 284;

class LunUnits {
public:
  LunUnits(int controller, uint8_t channel, uint8_t target, int highest_lun);
  // LoadUnits: asks for each unit from LUN 0 on, following the reply's
  // LUN; a failed request, another target, or a LUN of 16 or more or not
  // after the one asked ends the load. 0.
  int LoadUnits(CServerConnection &link, const CardModel &card);
  // HitTest (panel coordinates from the panel's corner): the unit's cell or -1.
  int HitTest(int x, int y);
  // The scroll range of a window extent over the content's extent.
  static int ScrollRange(int content, int window, int step);

  std::array<CDiskItem, kMaxTargetLuns> cells{};
  int controller = 0;
  uint8_t channel = 0, target = 0;
  int highestLun = 0;
  CardRect selectionRect;
};

class CLunView : public QAbstractScrollArea {
public:
  explicit CLunView(int highest_lun, QWidget *parent = nullptr);
  // Reload: the title, the units and the size. 0.
  int Reload();
  LunUnits &Units() { return units_; }
  QImage Render() const;
  // CloseWindow: closes the view with the frame's child window that holds it.
  void CloseWindow();
  int vStep = 0, hStep = 0, rightExtent = 0, bottomExtent = 0, margin = 0, top = 0;

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  QImage Panel() const;
  void UpdateScrollRanges();
  plat::LiveWindow live_{this};
  LunUnits units_;
  int selectedCell = -1;
  int dialogShown = 0;
};

QWidget *MakeTargetView(int highest_lun);

} // namespace san
