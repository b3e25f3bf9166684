// CTransportInfoDlg: "Disk Array Transport Information" (dialog 760). For
// one logical drive it finds the configuration group that holds it and
// shows the group's disk arrays, global hot spares and logical drives in
// three drawn panes over the controller view's configuration editor;
// "Locate Transport..." makes the group's drives blink until the user
// closes the box.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "clients/host/engine/transport_groups.h"
#include "clients/host/card/item_drawing.h"

class QScrollBar;

namespace plat {
class Interaction;
}

namespace host {

class CConfigEditor;
class CServerConnection;
class CTransportArrayPane;
class CTransportSparePane;
class CTransportDrivePane;

// What the dialog takes from the controller view and the application.
struct TransportSurroundings {
  CServerConnection *connection = nullptr; // the current connection
  CConfigEditor *editor = nullptr;         // the view's configuration editor
  ItemFonts device_fonts;                  // array and spare panes
  ItemFonts label_fonts;                   // drive pane
  int shared_mode = 0;                     // IsFirmwareNewerThan609
  plat::Interaction *interaction = nullptr;
};

inline constexpr int kTransportLocateMs = 200;
inline constexpr uint8_t kLocateConfigGroup = 16;
inline constexpr const char *kLocateWarning = "This will affect system performance.\nWhen finished locating, click 'OK'.";

struct CClientApp;
CClientApp &TheApp();

class CTransportInfoDlg : public QDialog {
public:
  CTransportInfoDlg(QWidget *parent, const TransportSurroundings &s);
  // Over the application's controller view (its editor, fonts and shared
  // mode) and current connection; no editor without a view.
  explicit CTransportInfoDlg(QWidget *parent, CClientApp &app = TheApp());
  ~CTransportInfoDlg() override;

  // CollectTransportItems: the group that holds the logical drive (set the
  // two numbers first); true when one was found.
  bool CollectTransportItems();
  // OnLocateTransport (button 2548): nothing without a group; a first
  // locate that fails ends it; else the box, with a locate every 200 ms
  // until it closes or a locate fails.
  void OnLocateTransport();
  // OnTimer: one locate; a failed one stops the timer.
  void OnTimer();
  bool Locating() const { return timer_.isActive(); }

  const TransportSurroundings &Surroundings() const { return s_; }
  const TransportArrayLayout &ArrayLayout() const { return layout_; }
  CTransportArrayPane *ArrayPane() const { return array_pane_; }
  CTransportSparePane *SparePane() const { return spare_pane_; }
  CTransportDrivePane *DrivePane() const { return drive_pane_; }

  uint32_t logical_drive = 0;
  uint8_t controller = 0;
  int group_index = -1;
  int shared_mode = 0;
  int cells_per_row = 8;

protected:
  void showEvent(QShowEvent *event) override;

private:
  bool SendLocate();
  TransportSurroundings s_;
  TransportArrayLayout layout_;
  CTransportArrayPane *array_pane_ = nullptr;
  CTransportSparePane *spare_pane_ = nullptr;
  CTransportDrivePane *drive_pane_ = nullptr;
  QTimer timer_;
};

// The panes: statics that draw themselves and scroll by their bar.
class CTransportPane : public QWidget {
public:
  CTransportPane(CTransportInfoDlg &dialog, QScrollBar &bar, const char *name);
  // OnVScroll: the position after code (ScrollCode), clamped; the bar
  // follows and the pane repaints.
  void OnVScroll(int code, int thumb);
  // SetUpScrollBar: the range from the current data, position 0.
  virtual void SetUpScrollBar() = 0;
  int position = 0;

protected:
  virtual int LastPosition() const = 0;
  virtual int PageStep() const = 0;
  // The drawing area: the pane less the bar's width on the right.
  int DrawingWidth() const;
  void DrawSunkenFrame(QPainter &p) const;
  CTransportInfoDlg &dialog_;
  QScrollBar &bar_;
};

class CTransportArrayPane : public CTransportPane {
public:
  using CTransportPane::CTransportPane;
  void SetUpScrollBar() override;
  // Paint: the group's arrays from the scroll position into p.
  void Paint(QPainter &p);

protected:
  void paintEvent(QPaintEvent *) override;
  int LastPosition() const override;
  int PageStep() const override;
};

class CTransportSparePane : public CTransportPane {
public:
  using CTransportPane::CTransportPane;
  void SetUpScrollBar() override;
  void Paint(QPainter &p);
  int CellsPerRow() const;
  // The available-drive items the last paint drew, in order.
  std::vector<const CDiskItem *> drawn;

protected:
  void paintEvent(QPaintEvent *) override;
  int LastPosition() const override;
  int PageStep() const override { return 1; }
};

class CTransportDrivePane : public CTransportPane {
public:
  using CTransportPane::CTransportPane;
  void SetUpScrollBar() override;
  void Paint(QPainter &p);
  int VisibleRows() const { return height() / 17; }
  // The logical-drive numbers the last paint drew, in order.
  std::vector<uint32_t> drawn;

protected:
  void paintEvent(QPaintEvent *) override;
  int LastPosition() const override;
  int PageStep() const override { return 5; }
};

} // namespace host
