#include "clients/common/shell/controller_plate.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <algorithm>

#include "clients/common/shell/state_box.h"
#include "clients/common/shell/text_fit.h"

namespace common {

namespace {

constexpr int kPictureWidth = 51;
constexpr int kFrameLeft = 54;

// The name starts two average characters right of the picture.
int NameOffset(const QFontMetrics &m) { return 2 * m.averageCharWidth(); }

// The list's items, drawn by the combo.
class PlateDelegate : public QStyledItemDelegate {
public:
  explicit PlateDelegate(OwnerDrawnCombo *combo) : QStyledItemDelegate(combo), combo_(combo) {}
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    combo_->DrawItem(*p, option.rect, index.data(Qt::UserRole).toInt(), option.state & QStyle::State_Selected,
                     option.state & QStyle::State_HasFocus);
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const int name = ControllerEntryWidth(option.fontMetrics, combo_->ItemName(index.data(Qt::UserRole).toInt()));
    return QSize(std::max(QStyledItemDelegate::sizeHint(option, index).width(), name), OwnerDrawnCombo::kItemHeight);
  }

private:
  OwnerDrawnCombo *combo_;
};

} // namespace

void DrawControllerEntry(QPainter &p, const ControllerPlate &plate, const QRect &item) {
  p.save();
  p.fillRect(item, Qt::white);
  p.drawImage(QPoint(item.left() + 1, item.top()), plate.picture);
  const QRect text(item.left() + 1, item.top() + 1, kPictureWidth - 2, OwnerDrawnCombo::kItemHeight);
  // A fifth of the text's height off at top and bottom; as wide as high.
  const int inset = text.height() / 5;
  const int side = text.height() - 2 * inset;
  const QRect box = DrawStateBox(p, QRect(text.left() + 2, text.top() + inset, side, side), plate.status);
  // The number's ink right of the state box and inside the picture's edge
  // or a two-pixel band along it (a pixel of ground each side), smaller
  // where a face draws it wider.
  const QRect number(box.right() + 2, item.top() + 3, item.left() + kPictureWidth - 1 - (box.right() + 2),
                     OwnerDrawnCombo::kItemHeight - 6);
  p.setPen(Qt::white);
  DrawTextInk(p, number, (plate.number_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
              QString("C-%1").arg(plate.number));
  const int name_left = text.right() + 1 + NameOffset(p.fontMetrics());
  p.setPen(Qt::black);
  p.drawText(QRect(name_left, item.top(), item.right() - name_left, item.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, plate.name);
  p.restore();
}

int ControllerEntryWidth(const QFontMetrics &m, const QString &name) {
  // The picture from x 1, the name after it, and the item's frame at the
  // right.
  constexpr int kFrameRight = 2;
  return kPictureWidth + NameOffset(m) + m.horizontalAdvance(name) + kFrameRight;
}

void DrawSummaryPlate(QPainter &p, QPoint at, const QImage &tab, const QImage &plate, const QString &label,
                      int count, int status) {
  p.save();
  p.drawImage(at, tab);
  p.drawImage(at + QPoint(8, 0), plate);
  p.setPen(Qt::black);
  p.drawText(QRect(at.x() + 31, at.y(), 85, 25),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
             QString("%1(%2)").arg(label).arg(count));
  DrawStateBox(p, QRect(at.x() + 15, at.y() + 6, 13, 13), status);
  p.restore();
}

void DrawItemFrame(QPainter &p, const QRect &rect, bool marked) {
  const QRect frame(rect.left() + kFrameLeft, rect.top() + 1, rect.width() - kFrameLeft - 1, rect.height() - 2);
  if (marked) DrawFrame3d(p, frame, Qt::black, QColor(128, 128, 128));
  else DrawFrame3d(p, frame, Qt::white, Qt::white);
}

OwnerDrawnCombo::OwnerDrawnCombo(QWidget *parent) : QComboBox(parent) {
  setItemDelegate(new PlateDelegate(this));
  view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The width the entries need changes with them: whoever places the box
  // learns it (QComboBox itself tells only when it adjusts to its contents).
  connect(model(), &QAbstractItemModel::rowsInserted, this, &QWidget::updateGeometry);
  connect(model(), &QAbstractItemModel::rowsRemoved, this, &QWidget::updateGeometry);
  connect(model(), &QAbstractItemModel::modelReset, this, &QWidget::updateGeometry);
}

QSize OwnerDrawnCombo::minimumSizeHint() const {
  // The frame and the arrow besides the field, measured on a box of a set
  // width: the box may not be laid out yet.
  constexpr int kMeasuredWidth = 1000;
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.rect.setWidth(kMeasuredWidth);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  int widest = 0;
  for (int i = 0; i < count(); ++i)
    widest = std::max(widest, ControllerEntryWidth(fontMetrics(), ItemName(itemData(i, Qt::UserRole).toInt())));
  const QSize base = QComboBox::minimumSizeHint();
  return {std::max(base.width(), widest + (kMeasuredWidth - field.width())), base.height()};
}

void OwnerDrawnCombo::paintEvent(QPaintEvent *) {
  QStylePainter p(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  p.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  if (currentIndex() >= 0) DrawItem(p, field, currentData(Qt::UserRole).toInt(), hasFocus(), hasFocus());
}

} // namespace common
