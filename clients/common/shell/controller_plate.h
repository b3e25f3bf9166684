// What both clients' controller selectors draw: an owner-drawn combo box
// whose items carry only their entry's index, and one controller entry as
// a plate (the pair picture with "C-<number>" and the state box, then the
// model name).
#pragma once

#include <QComboBox>
#include <QImage>
#include <QRect>
#include <QString>

class QFontMetrics;
class QPainter;

namespace common {

// The plate's picture by the entry's partner flags: bit 7 (with or without
// bit 6) the first of a pair, bit 6 alone the second, else a single
// controller. The pictures' resource numbers.
inline constexpr int kPictureSingle = 603, kPictureSecond = 720, kPictureFirst = 721;
inline int ControllerPictureId(uint8_t partner_flags) {
  return (partner_flags & 0x80) ? kPictureFirst : (partner_flags & 0x40) ? kPictureSecond : kPictureSingle;
}

struct ControllerPlate {
  QImage picture;  // 51 x 16
  int number = 0;  // "C-<number>"
  int status = 0;  // the state box's state
  QString name;
  Qt::Alignment number_alignment = Qt::AlignCenter;
};

// DrawControllerEntry: white ground, the picture at (left + 1, top),
// "C-<number>" in white on it, the state box in its left part, and the
// name in black two character widths right of the picture.
void DrawControllerEntry(QPainter &painter, const ControllerPlate &plate, const QRect &item);
// ControllerEntryWidth: the width an entry with name needs to show it
// whole in a font of metrics.
int ControllerEntryWidth(const QFontMetrics &metrics, const QString &name);

// DrawSummaryPlate: a summary plate of a server at `at`: the tab (8 x 5)
// and the plate (85 x 25, from x + 8), "<label>(<count>)" in black from
// x + 31, vertically centred, and a 13 x 13 state box at (x + 15, y + 6).
void DrawSummaryPlate(QPainter &painter, QPoint at, const QImage &tab, const QImage &plate, const QString &label,
                      int count, int status);

// A combo box whose items (and closed field) are drawn by DrawItem; items
// are 16 pixels high.
class OwnerDrawnCombo : public QComboBox {
public:
  static constexpr int kItemHeight = 16;
  explicit OwnerDrawnCombo(QWidget *parent = nullptr);
  // DrawItem: the item whose data is index into rect, with its frames.
  virtual void DrawItem(QPainter &painter, const QRect &rect, int index, bool selected, bool focused) const = 0;
  // ItemName: the name the item whose data is index shows (its drop-down
  // list is as wide as the widest needs).
  virtual QString ItemName(int index) const = 0;

  // As wide as the widest entry needs in the closed field (the drop-down
  // arrow and the frame besides).
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
};

// The selection and focus frame of an item: black and dark grey when
// selected or focused, else white.
void DrawItemFrame(QPainter &painter, const QRect &rect, bool marked);

} // namespace common
