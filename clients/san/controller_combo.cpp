/*
 * Shows the controllers in a drop-down list whose items have no text: each holds only an index
 * into the combo's entry table, and its row is painted from that entry. SetEntries fills the table
 * and adds the items, while Clear empties both. The delegate for the open list and paintEvent for
 * the closed field both hand the index to DrawItem, so the two look alike. DrawItem also asks the
 * application for the current server and leaves the row's content blank when that server lists no
 * controllers.
 */
#include "clients/san/controller_combo.h"
#include "clients/san/item_drawing.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "clients/san/client_app.h"
#include "clients/san/global_status.h"
#include "clients/san/shell_images.h"
#include "clients/san/state_box.h"

namespace san {
namespace {

constexpr int kPictureWidth = 51;
// Lies right of the picture column, so the selection frame surrounds the name only.
constexpr int kFrameLeft = 54;

// The list's items, drawn by the combo.
class ControllerItemDelegate : public QStyledItemDelegate {
public:
  // The combo is also the parent, so Qt deletes the delegate with it; setItemDelegate does not
  // take ownership.
  explicit ControllerItemDelegate(CControllerCombo *combo) : QStyledItemDelegate(combo), combo_(combo) {}
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    combo_->DrawItem(*p, option.rect, index.data(Qt::UserRole).toInt(), option.state & QStyle::State_Selected,
                     option.state & QStyle::State_HasFocus);
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // The width stays the style's own; the height is fixed to the one DrawItem lays its text out
    // for.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), CControllerCombo::kItemHeight);
  }

private:
  CControllerCombo *combo_;
};

// True when the current server's record lists controllers.
bool CurrentServerListsControllers() {
  // The application, its status view and the server entry may each be missing; any gap counts as
  // no controllers.
  const CClientApp *app = AppIfAny();
  const CGlobalStatus *view = app ? app->m_pGlobalStatus.data() : nullptr;
  const CServerStatus *s = view ? view->Server(app->m_nServer) : nullptr;
  return s && s->displayCount != 0;
}

} // namespace

CControllerCombo::CControllerCombo(QWidget *parent) : QComboBox(parent) {
  setItemDelegate(new ControllerItemDelegate(this));
  view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void CControllerCombo::AddItem(int index) {
  // Keeps every stored index inside the entries array; others are ignored without a row.
  if (index < 0 || index >= kMaxControllerEntries) return;
  addItem(QString(), index);
}

void CControllerCombo::Clear() {
  clear();
  entries.fill(ControllerEntry{});
  entryCount = 0;
  setCurrentIndex(-1);
}

void CControllerCombo::SetEntries(const std::array<ControllerEntry, kMaxControllerEntries> &list, int count) {
  // A negative count becomes 0 and one too large is cut to the table. Rows already present stay,
  // so call Clear first when replacing a list.
  entryCount = std::clamp(count, 0, kMaxControllerEntries);
  for (int i = 0; i < entryCount; ++i) {
    // Stored before its row is added: the first item added to an empty combo box becomes current
    // at once, and its entry must then be in place.
    entries[size_t(i)] = list[size_t(i)];
    AddItem(i);
  }
}

void CControllerCombo::DrawItem(QPainter &p, const QRect &rect, int index, bool selected, bool focused) const {
  // With no entries not even the background is painted.
  if (entryCount == 0) return;
  p.save();
  p.fillRect(rect, Qt::white);
  if (CurrentServerListsControllers() && index >= 0 && index < entryCount) {
    const ControllerEntry &e = entries[size_t(index)];
    const int picture = e.pairRole == kPairFirst ? 721 : e.pairRole == kPairSecond ? 720 : 603;
    p.drawImage(QPoint(rect.left() + 1, rect.top()), SanBitmap(picture));
    const QRect text(rect.left() + 1, rect.top() + 1, kPictureWidth - 2, kItemHeight);
    p.setPen(Qt::white);
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString("C-%1").arg(e.number));
    // A fifth of the height is left free above and below the state box: a height of 20 gives an
    // inset of 4 and a box 20 wide and 12 high.
    const int inset = text.height() / 5;
    DrawStateBox(p, QRect(text.left() + 2, text.top() + inset, text.height(), text.height() - 2 * inset),
                 int(e.kind));
    // QRect::right() is the last column inside the rectangle, hence the 1; the name then starts
    // two average characters further on.
    const int name_left = text.right() + 1 + 2 * p.fontMetrics().averageCharWidth();
    p.setPen(Qt::black);
    // The strnlen bound allows for a name that fills its array without a terminating zero.
    p.drawText(QRect(name_left, rect.top(), rect.right() - name_left, rect.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QString::fromLatin1(e.name, int(strnlen(e.name, sizeof e.name))));
  }
  const QRect frame(rect.left() + kFrameLeft, rect.top() + 1, rect.width() - kFrameLeft - 1, rect.height() - 2);
  // An unselected row gets a white frame on the white background, so it shows none.
  if (selected || focused) DrawFrame3d(p, frame, Qt::black, QColor(128, 128, 128));
  else DrawFrame3d(p, frame, Qt::white, Qt::white);
  p.restore();
}

void CControllerCombo::paintEvent(QPaintEvent *) {
  QStylePainter p(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  p.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // No current item, as after Clear, leaves just the bare control. Otherwise keyboard focus on the
  // combo draws the field as selected.
  if (currentIndex() >= 0)
    DrawItem(p, field, currentData(Qt::UserRole).toInt(), hasFocus(), hasFocus());
}

} // namespace san
