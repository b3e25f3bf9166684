// CDrvGroupPage, the wizard's "2. Disk Arrays" page: the unused drives,
// the disk arrays and the logical drives side by side in three drawn
// panes (a fourth sums up the unused space of the selected array while an
// array is defragmented). What presses, releases, keys and buttons do is
// DiskArraysEditing's; the panes draw what it and the editor hold.
#pragma once

#include <QWidget>
#include <memory>

#include "clients/host/card/item_drawing.h"
#include "clients/host/engine/disk_arrays_editing.h"
#include "clients/host/wizard/wizard_page.h"

class QLabel;
class QScrollBar;

namespace host {

class CDrvGroupPage;

// A drawn pane of the page: it paints through the page and hands its
// presses and releases to the page.
class CDrvGroupPane : public QWidget {
public:
  CDrvGroupPane(CDrvGroupPage &page, DiskArraysPane kind, int id);
  DiskArraysPane Kind() const { return kind_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *) override {} // double clicks do nothing
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  CDrvGroupPage &page_;
  DiskArraysPane kind_;
};

class CUnusedDrivePane : public CDrvGroupPane {
public:
  explicit CUnusedDrivePane(CDrvGroupPage &page) : CDrvGroupPane(page, DiskArraysPane::kUnused, 460) {}
};
class CDiskArrayPane : public CDrvGroupPane {
public:
  explicit CDiskArrayPane(CDrvGroupPage &page) : CDrvGroupPane(page, DiskArraysPane::kArrays, 459) {}
};
class CLogDrvPane : public CDrvGroupPane {
public:
  explicit CLogDrvPane(CDrvGroupPage &page) : CDrvGroupPane(page, DiskArraysPane::kLogical, 393) {}
};
class CUnusedSpacePane : public CDrvGroupPane {
public:
  explicit CUnusedSpacePane(CDrvGroupPage &page) : CDrvGroupPane(page, DiskArraysPane::kNone, 2565) {}
};

// The row icon of the Logical Drives pages: 31 x 16 at the top centre.
class CLdIconStatic : public QWidget {
public:
  CLdIconStatic(bool newer, QWidget *parent);
  void Set(bool is_new, bool selected);
  bool IsNew() const { return new_; }
  bool IsSelected() const { return selected_; }
  // The bitmap it shows.
  int BitmapId() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  bool newer_;
  bool new_ = false;
  bool selected_ = false;
};

class CDrvGroupPage : public CRaidPage {
public:
  // read_only: the Details sheet's page, which only shows a configuration.
  CDrvGroupPage(CRaidSheet &sheet, bool read_only);
  ~CDrvGroupPage() override;

  void OnSetActive() override;
  bool OnKillActive() override;

  DiskArraysEditing *Logic() { return logic_.get(); }
  CConfigEditor *Editor() const { return editor_; }
  bool ReadOnly() const { return read_only_; }

  // The panes and their bars after a change: laid out and repainted.
  void Refresh();
  void LayOutPanes();
  // Pane painting and input (the panes call them).
  void PaintPane(CDrvGroupPane &pane, QPainter &p);
  void PressAt(const QPoint &global);
  void ReleaseAt(const QPoint &global, bool ctrl);
  bool Key(QKeyEvent *event);
  // Alt+U (the unused pane) or Alt+D (the disk array pane) gave it the focus.
  void ShortcutFocus(DiskArraysPane pane);

private:
  void Build();
  void StartLogic();
  void HideEditing();
  void SyncButtons();
  DiskArraysPane PaneAt(const QPoint &global, QPoint &local) const;
  void PaintUnused(QPainter &p, CDrvGroupPane &pane);
  void PaintArrays(QPainter &p, CDrvGroupPane &pane);
  void PaintLogical(QPainter &p, CDrvGroupPane &pane);
  void PaintUnusedSpace(QPainter &p, CDrvGroupPane &pane);
  void OnApply();
  void OnCommand(void (DiskArraysEditing::*op)());

  bool read_only_;
  bool newer_ = false;
  CConfigEditor *editor_ = nullptr;
  std::unique_ptr<DiskArraysEditing> logic_;
  ItemFonts fonts_;
  int unused_first_row_ = 0;
  int logical_first_row_ = 0;
  CUnusedDrivePane *unused_ = nullptr;
  CDiskArrayPane *arrays_ = nullptr;
  CLogDrvPane *logical_ = nullptr;
  CUnusedSpacePane *space_ = nullptr;
  QScrollBar *unused_bar_ = nullptr;
  QScrollBar *arrays_bar_ = nullptr;
  QScrollBar *logical_bar_ = nullptr;
  QLabel *logical_label_ = nullptr;
  QLabel *space_label_ = nullptr;
  QWidget *make_spare_ = nullptr;
  QWidget *clear_all_ = nullptr;
  int logical_height_ = 0;
  int last_mode_ = -1;
};

} // namespace host
