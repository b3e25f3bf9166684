// The Disk Arrays page's three drawn windows: the unused drives
// (CUnusedDrvWnd, control 460), the disk arrays (CArrayWnd, 459) and the
// logical drives (CLogDrvWnd, 393). Each paints the list it is given
// (clients/san/engine/drive_lists.h) and keeps its scroll bar in step;
// the page takes their mouse presses and routes them to the lists.
#pragma once

#include <QFont>
#include <QScrollBar>
#include <QWidget>

#include "clients/san/engine/drive_lists.h"

namespace san {

// The windows' colours and frames.
void PaintWindowFrame(QPainter &p, const QRect &client);
void PaintPressedFrame(QPainter &p, const PixelRect &r);
// The pages' text fonts: the serif of 9 pixels the drive windows use and
// the sans of 10 the logical-drive list uses.
QFont PageSerifFont();

class CUnusedDrvWnd : public QWidget {
public:
  CUnusedDrvWnd(UnusedDriveList &list, QWidget *parent);
  // Lays the list out with the bar's width and shows the bar as needed.
  void Relayout();
  void Apply(const ScrollBarState &state);
  QScrollBar *bar = nullptr; // 1669
  bool pressed_frame = false;

protected:
  void paintEvent(QPaintEvent *event) override;
  // The columns follow the width the page gives the window.
  void resizeEvent(QResizeEvent *event) override;

private:
  UnusedDriveList &list_;
};

class CArrayWnd : public QWidget {
public:
  CArrayWnd(DiskArrayList &list, QWidget *parent);
  void Apply(const ScrollBarState &state);
  QScrollBar *bar = nullptr; // 173

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  DiskArrayList &list_;
};

class CLogDrvWnd : public QWidget {
public:
  CLogDrvWnd(LogicalDriveList &list, QWidget *parent);
  void Relayout();
  void Apply(const ScrollBarState &state);
  QScrollBar *bar = nullptr; // 168

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  LogicalDriveList &list_;
};

} // namespace san
