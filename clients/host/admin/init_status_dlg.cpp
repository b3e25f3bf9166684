/*
 * Shows the initialising drives as a list of painted bars and drives the model from a timer and
 * the buttons. The constructor builds the widgets, registers the dialog with the application and
 * opens the model; with no rows it closes itself at once, otherwise the timer starts. Each poll or
 * cancel ends either in ShowRows, which refills the list from the model, or in Close. Selection
 * travels the other way: TakeSelection copies it from the list into the model, so that it survives
 * the next refill. Close destroys the model, so the handlers test finished_ before using it.
 */
#include "clients/host/admin/init_status_dlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "clients/host/link/maintenance_replies.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"

namespace host {
namespace {
constexpr uint32_t kHelp = 0x00020241;
// Pairs of a control's id and its help id. The control ids are the numbers given to the list and
// buttons below, so a new control needs a pair here too.
constexpr uint32_t kHelpPairs[] = {1658, kHelp, 1713, kHelp, 452, kHelp, 1735, kHelp, 2, kHelp, 0, 0};
const QColor kLightGrey(192, 192, 192);

QString IdName(int id) { return QString("idc%1").arg(id); }

QPushButton *Button(const char *text, int id) {
  auto *button = new QPushButton(text);
  button->setObjectName(IdName(id));
  return button;
}

QLabel *Header(const char *text, int id) {
  auto *label = new QLabel(text);
  label->setObjectName(IdName(id));
  // A hidden header still places the columns.
  QSizePolicy policy = label->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  label->setSizePolicy(policy);
  return label;
}

// Paints a row entirely from the item's two data roles and the column positions the list derives
// from its headers. It keeps a plain pointer to the list, which is also its parent and so outlives
// it.
class InitStatusDelegate : public QStyledItemDelegate {
public:
  explicit InitStatusDelegate(InitStatusListBox *list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
    return QSize(option.rect.width(), option.fontMetrics.height() + 4);
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRect r = option.rect;
    const QFontMetrics &fm = option.fontMetrics;
    const int h = fm.height();
    const int digit = fm.horizontalAdvance('0');
    const int drive = index.data(Qt::UserRole).toInt();
    const int percent = index.data(InitStatusListBox::kPercentRole).toInt();
    const int flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    p->save();
    p->fillRect(r, Qt::white);
    p->setPen(Qt::black);
    if (list_->Mode() == kInitForeground) {
      // The box is a square based on the text height and centred in the row. It is only drawn: the
      // tick mirrors the item's selection state, and clicking the row is what toggles it.
      const QRect box(list_->CheckX(), r.top() + (r.height() - h) / 2, h - 1, h - 1);
      p->drawRect(box);
      if (option.state & QStyle::State_Selected) {
        p->setPen(QPen(Qt::black, 2));
        p->drawLine(QPointF(box.left() + box.width() * 0.2, box.top() + box.height() * 0.5),
                    QPointF(box.left() + box.width() * 0.42, box.top() + box.height() * 0.75));
        p->drawLine(QPointF(box.left() + box.width() * 0.42, box.top() + box.height() * 0.75),
                    QPointF(box.left() + box.width() * 0.8, box.top() + box.height() * 0.25));
        p->setPen(Qt::black);
      }
    }
    // Numbers are right-aligned in cells of fixed digit width, so their last digits line up from
    // row to row.
    p->drawText(QRect(r.left(), r.top(), 4 * digit, r.height()), flags, QString::number(drive));
    p->drawText(QRect(list_->PercentX(), r.top(), 5 * digit, r.height()), flags, QString::number(percent));
    // The bar's 3-D frame: black top and left, light grey bottom and right.
    const int left = list_->BarLeft(), right = list_->BarRight();
    const int top = r.top() + 2, bottom = r.bottom() - 2;
    p->drawLine(left, top, right, top);
    p->drawLine(left, top, left, bottom);
    p->setPen(kLightGrey);
    p->drawLine(left, bottom, right, bottom);
    p->drawLine(right, top, right, bottom);
    const Rgb c = InitBarColour(uint32_t(drive));
    // One pixel is added so that 0 % still shows a sliver and 100 % fills the inside of the frame.
    // With left 100 and right 302, 50 % gives 200 * 50 / 100 + 1 = 101 pixels and 100 % gives 201,
    // ending at x = 301, just inside the right edge.
    const int filled = (right - left - 2) * percent / 100 + 1;
    p->fillRect(QRect(left + 1, top + 1, filled, bottom - top - 1), QColor(c.r, c.g, c.b));
    p->restore();
  }

private:
  InitStatusListBox *list_;
};
} // namespace

InitStatusListBox::InitStatusListBox(int mode, QWidget *parent) : QListWidget(parent), mode_(mode) {
  setObjectName(IdName(1658));
  // In the foreground a click toggles one row and leaves the others alone, which makes the
  // selection work as check boxes. Background rows cannot be chosen.
  setSelectionMode(mode == kInitForeground ? QAbstractItemView::MultiSelection : QAbstractItemView::NoSelection);
  setItemDelegate(new InitStatusDelegate(this));
  setMinimumSize(360, 140);
}

void InitStatusListBox::SetHeaders(QLabel *cancel, QLabel *done) {
  cancel_header_ = cancel;
  done_header_ = done;
}

// Converts a header's left edge into the viewport's coordinates, which the delegate paints in, by
// going through the window both belong to. A header at window x 60 over a viewport at x 11 gives
// 49. Without a header the result is 0.
int InitStatusListBox::Left(const QLabel *header) const {
  if (!header) return 0;
  return header->mapTo(window(), QPoint(0, 0)).x() - viewport()->mapTo(window(), QPoint(0, 0)).x();
}

int InitStatusListBox::CheckX() const {
  return Left(cancel_header_) + (cancel_header_ ? cancel_header_->width() / 4 : 0);
}
// The bar spans the gap between the Cancel and %Done headers, kept two pixels clear of each, so it
// follows the layout when the window is resized.
int InitStatusListBox::BarLeft() const {
  return Left(cancel_header_) + (cancel_header_ ? cancel_header_->width() : 0) + 2;
}
int InitStatusListBox::BarRight() const { return Left(done_header_) - 2; }
int InitStatusListBox::PercentX() const {
  return Left(done_header_) + (done_header_ ? done_header_->width() / 6 : 0);
}

void InitStatusListBox::Fill(const std::vector<InitStatusModel::Row> &rows) {
  // Clearing and selecting would otherwise emit itemSelectionChanged and run TakeSelection, which
  // writes to the model's rows while they are being copied from here.
  const QSignalBlocker quiet(this);
  clear();
  for (const InitStatusModel::Row &row : rows) {
    auto *item = new QListWidgetItem(QString("%1 %2%").arg(row.drive).arg(row.percent));
    item->setData(Qt::UserRole, int(row.drive));
    item->setData(kPercentRole, row.percent);
    addItem(item);
    // Has to follow addItem, because the selection belongs to the list and an item outside one
    // cannot be selected.
    item->setSelected(row.selected);
  }
}

CInitStatusDlg::CInitStatusDlg(QWidget *parent, int mode, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint), app_(app),
      model_(std::make_unique<InitStatusModel>(app, mode)) {
  setObjectName("CInitStatusDlg");
  setWindowTitle(QString::fromStdString(model_->Caption()));
  auto *grid = new QGridLayout(this);
  auto *headers = new QHBoxLayout;
  QLabel *drive = Header("Drive", 1838);
  QLabel *cancel = Header("Cancel", 1839);
  QLabel *progress = Header("Progress", 1841);
  QLabel *done = Header("%Done", 1840);
  headers->addWidget(drive);
  headers->addSpacing(6);
  headers->addWidget(cancel);
  headers->addWidget(progress, 1, Qt::AlignHCenter);
  headers->addWidget(done);
  headers->addSpacing(8);
  grid->addLayout(headers, 0, 0, 1, 4);
  list_ = new InitStatusListBox(mode);
  list_->SetHeaders(cancel, done);
  grid->addWidget(list_, 1, 0, 1, 4);
  select_all_ = Button("Select All ", 1713);
  clear_all_ = Button("Clear  All", 452);
  cancel_ = Button("Cancel ...", 1735);
  QPushButton *close = Button("Close", 2);
  grid->addWidget(select_all_, 2, 0);
  grid->addWidget(clear_all_, 2, 1);
  grid->addWidget(cancel_, 2, 2);
  grid->addWidget(close, 2, 3);
  const bool foreground = mode == kInitForeground;
  // The Cancel header is hidden too, but it keeps its place in the layout, so the bar's left edge
  // is computed the same way in both modes.
  for (QWidget *w : std::initializer_list<QWidget *>{cancel, select_all_, clear_all_, cancel_}) w->setVisible(foreground);
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { TakeSelection(); });
  connect(select_all_, &QPushButton::clicked, this, [this] { SelectAll(true); });
  connect(clear_all_, &QPushButton::clicked, this, [this] { SelectAll(false); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancelInit(); });
  connect(close, &QPushButton::clicked, this, [this] { Close(); });
  InstallDialogHelp(this, kHelpPairs);
  // Registered before Open, so that a Close from the failure branch finds the entry and clears it
  // again.
  app_.m_InitStatusDlg = this;
  if (!model_->Open()) {
    Close();
    return;
  }
  ShowRows();
  // Connected and started only after the first rows are shown; a dialog that closed above never
  // polls.
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  timer_.start(kInitPollMs);
}

CInitStatusDlg::~CInitStatusDlg() { timer_.stop(); }

void CInitStatusDlg::ShowRows() {
  list_->Fill(model_->Rows());
  UpdateStatusButtons();
}

void CInitStatusDlg::UpdateStatusButtons() {
  const InitStatusModel::Buttons b = model_->ButtonsShown();
  select_all_->setEnabled(b.select_all);
  clear_all_->setEnabled(b.clear_all);
  cancel_->setEnabled(b.cancel);
}

// List position i is row i of the model. That holds because changes to the rows are followed by a
// refill of the list or by Close.
void CInitStatusDlg::TakeSelection() {
  if (finished_) return;
  for (int i = 0; i < list_->count(); ++i) model_->Select(size_t(i), list_->item(i)->isSelected());
  UpdateStatusButtons();
}

void CInitStatusDlg::SelectAll(bool selected) {
  if (finished_) return;
  model_->SelectAll(selected);
  ShowRows();
}

InitStatusModel::Poll CInitStatusDlg::Poll() {
  if (finished_) return InitStatusModel::Poll::Skipped;
  const InitStatusModel::Poll result = model_->Tick();
  if (result == InitStatusModel::Poll::Rows) ShowRows();
  else if (result == InitStatusModel::Poll::Empty) Close();
  return result;
}

// The button is disabled before the model asks its question, so it cannot be pressed again
// meanwhile. ShowRows sets it anew from the selection, also when the answer was No.
void CInitStatusDlg::OnCancelInit() {
  if (finished_) return;
  cancel_->setEnabled(false);
  const InitStatusModel::Poll result = model_->Cancel();
  if (result == InitStatusModel::Poll::Empty) Close();
  else ShowRows();
}

void CInitStatusDlg::closeEvent(QCloseEvent *event) {
  // Qt's own closing is refused and replaced by Close, so the window's close box takes the same
  // path as the Close button.
  event->ignore();
  Close();
}

// Runs once; later calls return at the flag. The flag is set first because everything after it
// takes the dialog apart.
void CInitStatusDlg::Close() {
  if (finished_) return;
  finished_ = true;
  timer_.stop();
  model_.reset(); // the private connection goes with it
  // Cleared only if it still points here, so a newer dialog's entry is left alone.
  if (app_.m_InitStatusDlg.data() == this) app_.m_InitStatusDlg = nullptr;
  hide();
  // Deletion waits for the event loop, as the caller may be a member function such as Poll that
  // still has to return.
  deleteLater();
}

QWidget *OpenInitStatus(CClientApp &app, QWidget *parent, int mode) {
  auto *dialog = new CInitStatusDlg(parent, mode, app);
  // The constructor already closed the dialog and queued its deletion, so the pointer must not be
  // shown or handed out.
  if (dialog->Closing()) return nullptr;
  dialog->show();
  return dialog;
}

void CloseInitStatus(QWidget *dialog) {
  // A null pointer or a widget of another class fails the cast and nothing happens.
  if (auto *status = dynamic_cast<CInitStatusDlg *>(dialog)) status->Close();
}

} // namespace host
