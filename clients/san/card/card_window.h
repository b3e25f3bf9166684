// The controller window: CCardSplitter, the MDI child with a splitter of
// two panes, the device view CCardView (left) and the logical-drive pane
// CCardLuns (right) with its CEnclosureButton. The logic lives in
// CardModel and LunPane; these classes bind it to painting, mouse and
// window messages.
#pragma once

#include <QAbstractScrollArea>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <memory>

#include "clients/platform/window_messages.h"
#include "clients/san/card/card_model.h"
#include "clients/san/card/dialog_openers.h"
#include "clients/san/card/lun_pane.h"

namespace san {

// Help contexts of the windows: the controller window with its two panes,
// and the Target ID view.
inline constexpr uint32_t kControllerWindowHelpId = 131716;
inline constexpr uint32_t kTargetIdViewHelpId = 131718;

class CCardView : public QAbstractScrollArea {
public:
  CCardView(ServerRecords &records, QWidget *parent = nullptr);
  ~CCardView() override;
  // The creation: controller list, scan, reload, the COD box, the start
  // assistant. False when the controller cannot be shown (after its box).
  bool Create(QSize size);
  // Refresh: the reload, then the fit into the frame and the scroll ranges.
  int Refresh();
  CardModel &Model() { return *model_; }
  // After a first load: the COD box when the controller reported an
  // illegal configuration, and the start assistant when drives wait
  // unconfigured and nothing else runs.
  void ShowLoadNotices();
  // ShowController: the view takes controller as its own, its next reload
  // setting the channel layout up again. False when it shows it already.
  bool ShowController(int controller);
  // Redraws one cell's member bar where it was drawn last.
  void RedrawCell(int channel, int target);
  // Picture of the whole view, unscrolled.
  QImage Render();
  // Mouse handling in picture coordinates (the tests' entry points too).
  void PressAt(CardPoint point);
  void ReleaseAt(CardPoint point);
  void DoubleClickAt(CardPoint point);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void Paint(QPainter &painter, QPoint origin);
  void DrawCage();
  void UpdateScrollRanges();
  CardPoint ToPicture(QPoint point) const;

  std::unique_ptr<CardModel> model_;
  QImage cage_;
  QLabel *label_ = nullptr;
};

class CEnclosureButton : public QPushButton {
public:
  explicit CEnclosureButton(QWidget *parent = nullptr);
  void SetState(int state);
  int state = 0; // 0 OK, 1 warning, 2 critical

protected:
  void paintEvent(QPaintEvent *event) override;
};

class CCardLuns : public QAbstractScrollArea {
public:
  CCardLuns(CCardView &view, QWidget *parent = nullptr);
  // DetectEnclosures: the enclosure flags of the current controller.
  void DetectEnclosures();
  int HasEnclosures() const { return enclosuresPresent; }
  // Layout: scrolling reset, the list reloaded, the button recoloured.
  void Layout();
  LunPane &Pane() { return *pane_; }
  CEnclosureButton *Button() const { return enclosureButton; }
  QImage Render();
  // Mouse handling in pane coordinates.
  void PressAt(CardPoint point, bool right);
  void ReleaseAt(CardPoint point, bool right);
  void DoubleClickAt(CardPoint point);
  void ScrollBy(int action_row);

  int enclosuresPresent = 0;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  void Paint(QPainter &painter);
  CCardView &view_;
  std::unique_ptr<LunPane> pane_;
  QScrollBar *list_scroll_ = nullptr;
  CEnclosureButton *enclosureButton = nullptr;
  int dblclkPending = 0;
  int overall_state_ = 0;
};

class CCardSplitter : public QMdiSubWindow {
public:
  explicit CCardSplitter(ServerRecords &records = AppServerRecords(), QWidget *parent = nullptr);
  ~CCardSplitter() override;
  // The client creation at size; false when the controller could not be
  // read (the window must not be shown).
  bool Create(QSize size);
  CCardView *cardView = nullptr;
  CCardLuns *lunsPane = nullptr;
  QSplitter *splitter = nullptr;

  void RefreshAll();
  // The controller combo's choice: the application's current controller,
  // reloaded with its enclosures, then the load notices. Nothing when the
  // window shows it already.
  void ShowCurrentController();
  // WM_REFRESH_CONTROLLER: 0, or -1 when the reload failed.
  int OnRefreshController();
  void CopyLogicalDrivesToEngine();
  int CollectHotSpareDrives();
  void BuildArrayDriveIndex();
  void LoadLogicalDrives() { cardView->Model().LoadLogicalDrives(); }
  int HasEnclosures() const { return lunsPane ? lunsPane->HasEnclosures() : 0; }
  int AllLogicalDrivesOnline() { return cardView->Model().AllLogicalDrivesOnline(); }
  // The window with its panes, as shown.
  QImage Render();

protected:
  bool event(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void Destroy();
  plat::LiveWindow live_{this};
  QPointer<QWidget> bgInitStatusDlg; // the background status dialog clears it when it goes
  bool destroying_ = false;
};

// The factory the application's CreateControllerWindow calls.
QWidget *MakeControllerWindow();

// InstallCardWindows: the application's makers of the controller window and
// the Target ID view (the program's start sets them).
void InstallCardWindows(CClientApp &app);

} // namespace san
