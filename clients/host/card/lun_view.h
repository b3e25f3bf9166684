// CLunView: the Target ID View, a small MDI child that shows the logical
// units of one multi-LUN device of the controller view's controller: the
// target's picture with up to 16 LUN cells. LunViewModel holds what it
// loads and the hit test; the window draws, scrolls and takes the mouse.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "clients/host/card/card_view_geometry.h"
#include "clients/host/card/view_scroller.h"
#include "clients/host/card/item_drawing.h"
#include "clients/platform/window_messages.h"

class QLabel;

namespace host {

struct CClientApp;
class CServerConnection;

inline constexpr int kTargetLuns = 16;
inline constexpr int kLunPictureWidth = 213, kLunPictureHeight = 284;
inline constexpr uint32_t kHelpTargetIdView = 0x20286;

struct LunViewModel {
  std::array<CDiskItem, kTargetLuns> items{};
  uint8_t channel = 0, target = 0;
  int highest_lun = 0;
  int controller = 0;
  int selected = -1;
  int double_click = 0;
  ViewRect selection_frame, lun_area;

  // LoadLuns: the items afresh from LUN 0 while the LUN is at most the
  // highest and below 16: each request asks for the device at or after
  // the LUN; a failed request, a record of another channel or target, or a
  // LUN above 15 ends the load (the cells read stay). The next request asks
  // for the record's LUN + 1. The number of cells filled.
  int LoadLuns(CServerConnection &link, bool new_interface);
  // HitTestLun: the LUN under the view point, or -1 (off the cells, an
  // absent LUN); a hit records the selection frame.
  int HitTestLun(int x, int y);
  int CellsShown() const { return std::min(highest_lun, kTargetLuns - 1) + 1; }
};

class CLunView : public QWidget {
public:
  // The view of the application's current channel and target on the
  // controller view's controller. Loads at once (OnReload).
  explicit CLunView(int highest_lun, CClientApp &app);
  ~CLunView() override;

  // OnReload (also WM_RELOAD_TARGET_VIEW, 0x422): the title, the LUNs and
  // the size; -1 (WM_CLOSE posted to itself) when the load cannot run.
  int OnReload();
  LunViewModel &Model() { return model_; }
  // The picture of the LUNs, as the window draws it at (left, top).
  QImage Picture() const;
  const ViewLayout &Layout() const { return layout_; }
  ViewScroller &Scroller() { return *scroller_; }

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  // The title and the window's place: the frame names its children on
  // adding them, so they are set again once the view sits in it.
  void PlaceWindow();
  CClientApp &app_;
  LunViewModel model_;
  ViewLayout layout_;
  std::unique_ptr<ViewScroller> scroller_;
  ItemFonts fonts_;
  bool frame_pressed_ = false;
  QLabel *label_ = nullptr;
  plat::LiveWindow live_{this};
};

} // namespace host
