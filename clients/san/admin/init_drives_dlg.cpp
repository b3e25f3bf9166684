/*
 * Shows two dialogs over the initialisation models: a modal one to pick logical drives and a
 * modeless one that follows running work. The first loads its model in the constructor, copies the
 * list selections into the model's rows at every change, and starts the chosen drives when
 * accepted. The second rebuilds its list from the model after each timed poll and closes itself
 * when no row is left. Item data roles carry the numbers from the dialogs to the delegates that
 * paint them. In the status dialog, closed_ and asking_ keep timer, question and closing from
 * acting on each other twice.
 */
#include "clients/san/admin/init_drives_dlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "clients/common/shell/context_help.h"
#include "clients/common/engine/logical_drive_facts.h"
#include "clients/san/admin/admin_support.h"
#include "clients/platform/window_messages.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/warning_dlg.h"

namespace san {
namespace {

constexpr int kPollMs = 5000;
constexpr int kInitWarning = 2;
constexpr uint32_t kInitHelp[] = {49,   0x20313, 83,  0x20314, 82,   0x20315, 2,   0x20316, 1, 0x20317, 69, 0x20318,
                                  1713, 0x20319, 452, 0x2031A, 1714, 0x2031B, 453, 0x2031C, 0, 0};
constexpr uint32_t kStatusHelp[] = {2, 0x203AF, 1658, 0x203B1, 1735, 0x203B3, 0, 0};
// Set when the lists are filled and read back in the delegates' paint; the items' own text is not
// what gets painted.
constexpr int kDriveRole = Qt::UserRole, kSizeRole = Qt::UserRole + 1, kPercentRole = Qt::UserRole + 2;

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  b->setAutoDefault(false);
  return b;
}
QLabel *Header(const char *text, int id, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QString("idc%1").arg(id));
  return l;
}
int HelpOf(const plat::HelpRequest &r) { return App().DoWinHelp(r); }

// A square box at r, crossed when crossed.
void DrawBox(QPainter &p, const QRect &r, bool crossed) {
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawRect(r);
  if (!crossed) return;
  // drawRect with a one-pixel pen puts its right and bottom edges one pixel beyond r.right() and
  // r.bottom(), so both diagonals end inside the frame.
  p.drawLine(r.topLeft() + QPoint(1, 1), r.bottomRight() - QPoint(0, 0));
  p.drawLine(QPoint(r.left() + 1, r.bottom()), QPoint(r.right(), r.top() + 1));
}

// The drive rows: box, number (three characters), size (six).
class DriveRowDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &index) const override {
    // The view uses the same painter for other rows, so pen and brush changes must be undone
    // before returning.
    p->save();
    // The background stays white for selected rows too; the cross in the box is the sole sign of
    // selection.
    p->fillRect(o.rect, Qt::white);
    const int h = o.fontMetrics.height();
    const int avg = o.fontMetrics.averageCharWidth();
    // With a font height of 16 and an average character width of 7, the box starts at 16, the
    // number runs from 48 to 69 and the size from 90 to 146, inside the 154 that sizeHint asks
    // for. Change the offsets and sizeHint together.
    const QRect box(o.rect.left() + h, o.rect.top() + 2, h - 2, h - 2);
    DrawBox(*p, box, o.state & QStyle::State_Selected);
    p->setPen(Qt::black);
    const int drive_x = o.rect.left() + 3 * h;
    p->drawText(QRect(drive_x, o.rect.top(), 3 * avg, o.rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                QString::number(index.data(kDriveRole).toInt()));
    p->drawText(QRect(drive_x + 6 * avg, o.rect.top(), 8 * avg, o.rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                QString::number(index.data(kSizeRole).toUInt()));
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem &o, const QModelIndex &) const override {
    return {o.fontMetrics.averageCharWidth() * 22, o.fontMetrics.height() + 4};
  }
};

// The progress rows: number, cancel box, bar in the drive's colour, percentage.
class ProgressRowDelegate : public QStyledItemDelegate {
public:
  ProgressRowDelegate(QObject *parent, int mode) : QStyledItemDelegate(parent), mode_(mode) {}
  void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &index) const override {
    p->save();
    p->fillRect(o.rect, Qt::white);
    const int h = o.fontMetrics.height();
    const int avg = o.fontMetrics.averageCharWidth();
    const int number = index.data(kDriveRole).toInt();
    const int percent = index.data(kPercentRole).toInt();
    const QRect r = o.rect;
    p->setPen(Qt::black);
    p->drawText(QRect(r.left() + 2, r.top(), 5 * avg, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                QString::number(number));
    const int cancel_x = r.left() + 8 * avg;
    // Only mode 0 gets a cancel box, matching AskCancel, which does nothing in other modes.
    if (mode_ == 0) DrawBox(*p, QRect(cancel_x, r.top() + 2, h - 2, h - 2), o.state & QStyle::State_Selected);
    // The bar takes what is left between the cancel column and the percentage: at an average width
    // of 7 it starts 98 pixels in and stops 56 before the right edge, so it grows with the list.
    const int bar_left = cancel_x + 6 * avg, bar_right = r.right() - 8 * avg;
    const QRect frame(bar_left, r.top() + 1, bar_right - bar_left, h - 1);
    p->setPen(Qt::black);
    // Dark top and left edges with light bottom and right ones make the bar look sunken.
    p->drawLine(frame.topLeft(), frame.topRight());
    p->drawLine(frame.topLeft(), frame.bottomLeft());
    p->setPen(QColor(192, 192, 192));
    p->drawLine(frame.bottomLeft(), frame.bottomRight());
    p->drawLine(frame.topRight(), frame.bottomRight());
    const common::Rgb c = common::InitBarColour(uint32_t(number));
    // Two pixels are kept for the side edges, then whole-number division: a frame 202 wide at 37
    // percent fills 74 pixels, and 0 percent fills none.
    const int filled = (frame.width() - 2) * percent / 100;
    if (filled > 0) p->fillRect(QRect(frame.left() + 1, frame.top() + 1, filled, frame.height() - 1), QColor(c.r, c.g, c.b));
    p->setPen(Qt::black);
    p->drawText(QRect(bar_right + 2, r.top(), 6 * avg, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                QString::number(percent));
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem &o, const QModelIndex &) const override {
    return {o.fontMetrics.averageCharWidth() * 50, o.fontMetrics.height() + 4};
  }

private:
  int mode_;
};

} // namespace

// ---- CInitDriveList, CInitLogDrvDlg

CInitDriveList::CInitDriveList(QWidget *parent, int id) : QListWidget(parent) {
  setObjectName(QString("idc%1").arg(id));
  // In this mode a plain click toggles one row and leaves the others alone, which is what makes
  // the rows act as check boxes.
  setSelectionMode(QAbstractItemView::MultiSelection);
  setItemDelegate(new DriveRowDelegate(this));
  setMinimumSize(200, 180);
}

CInitLogDrvDlg::CInitLogDrvDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("CInitLogDrvDlg");
  setWindowTitle("Initialize Logical Drives");
  CClientApp &app = App();
  model_ = std::make_unique<InitLogDrvModel>(app);
  auto *layout = new QVBoxLayout(this);
  auto *columns = new QHBoxLayout;
  // The index into this table is also the model's list number and the index of lists_, select_all_
  // and clear_all_, so the order of the two entries must match InitLogDrvModel::List.
  const struct {
    const char *title;
    int list, drive_header, size_header, select_all, clear_all;
  } sides[2] = {{"Uninitialized Logical Drives", 49, 1819, 1820, 1713, 452},
                {"Initialized Logical Drives", 69, 1821, 1822, 1714, 453}};
  for (size_t i = 0; i < 2; ++i) {
    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(sides[i].title, this));
    auto *headers = new QHBoxLayout;
    headers->addSpacing(40);
    headers->addWidget(Header("Drive", sides[i].drive_header, this));
    headers->addWidget(Header("Size (MB)", sides[i].size_header, this));
    headers->addStretch();
    side->addLayout(headers);
    lists_[i] = new CInitDriveList(this, sides[i].list);
    side->addWidget(lists_[i]);
    auto *buttons = new QHBoxLayout;
    select_all_[i] = Button("Select All", sides[i].select_all, this);
    clear_all_[i] = Button("Clear All", sides[i].clear_all, this);
    buttons->addWidget(select_all_[i]);
    buttons->addWidget(clear_all_[i]);
    side->addLayout(buttons);
    columns->addLayout(side);
    const auto list = InitLogDrvModel::List(i);
    // Either list's change re-reads both lists, since the totals and OK depend on the two
    // together.
    connect(lists_[i], &QListWidget::itemSelectionChanged, this, [this] {
      TakeSelection();
      Update();
    });
    // selectAll and clearSelection raise itemSelectionChanged, so the model and the buttons follow
    // without further calls here.
    connect(select_all_[i], &QPushButton::clicked, this, [this, i] { lists_[i]->selectAll(); });
    connect(clear_all_[i], &QPushButton::clicked, this, [this, i] { lists_[i]->clearSelection(); });
    (void)list;
  }
  layout->addLayout(columns);
  auto *totals = new QGridLayout;
  count_ = new QLineEdit(this);
  count_->setObjectName("idc83");
  size_ = new QLineEdit(this);
  size_->setObjectName("idc82");
  for (QLineEdit *e : {count_, size_}) e->setReadOnly(true);
  totals->addWidget(new QLabel("Logical Drives Selected:", this), 0, 0);
  totals->addWidget(count_, 0, 1);
  totals->addWidget(new QLabel("Total Size (MB):", this), 1, 0);
  totals->addWidget(size_, 1, 1);
  layout->addLayout(totals);
  auto *buttons = new QHBoxLayout;
  ok_ = Button("OK", 1, this);
  QPushButton *cancel = Button("Cancel", 2, this);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &CInitLogDrvDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  new common::ContextHelp(this, kInitHelp, HelpOf);
  {
    plat::ScopedWaitCursor wait(app.Interaction());
    // Loading happens during construction so that the caller can look at LoadResult and drop the
    // dialog before it is ever shown.
    load_result_ = model_->Load();
  }
  Fill();
}

CInitLogDrvDlg::~CInitLogDrvDlg() = default;

// Items are added in the order of the model's rows; TakeSelection relies on list row r being
// rows[r].
void CInitLogDrvDlg::Fill() {
  for (size_t i = 0; i < 2; ++i) {
    // Without the blocker, clearing a list that has a selection would run TakeSelection and Update
    // on half-filled lists; one Update at the end is enough.
    QSignalBlocker block(lists_[i]);
    lists_[i]->clear();
    for (const InitDriveRow &r : model_->Rows(InitLogDrvModel::List(i))) {
      auto *item = new QListWidgetItem(lists_[i]);
      item->setData(kDriveRole, r.drive);
      item->setData(kSizeRole, r.size_mb);
      item->setText(QString("%1 %2").arg(r.drive).arg(r.size_mb));
    }
  }
  Update();
}

void CInitLogDrvDlg::TakeSelection() {
  for (size_t i = 0; i < 2; ++i) {
    auto &rows = model_->Rows(InitLogDrvModel::List(i));
    for (int r = 0; r < lists_[i]->count() && size_t(r) < rows.size(); ++r)
      rows[size_t(r)].selected = lists_[i]->item(r)->isSelected();
  }
}

void CInitLogDrvDlg::Update() {
  const InitLogDrvModel::Summary s = model_->Summarize();
  for (size_t i = 0; i < 2; ++i) {
    select_all_[i]->setEnabled(s.select_all[i]);
    clear_all_[i]->setEnabled(s.clear_all[i]);
  }
  count_->setText(QString::number(s.count));
  size_->setText(QString::number(s.total_mb));
  ok_->setEnabled(s.ok);
}

// Refusing the warning returns early and keeps the dialog open with its selection. QDialog::accept
// only hides the dialog and sets its result, so the model is still there for Start. Start gets the
// parent widget, not this dialog, because what it opens must outlast the dialog.
void CInitLogDrvDlg::accept() {
  TakeSelection();
  if (model_->Summarize().count > 0 && !RunWarning(App(), kInitWarning)) return;
  QDialog::accept();
  model_->Start(parentWidget());
}

void RunInitializeLogicalDrives() {
  CClientApp &app = App();
  CInitLogDrvDlg dialog(app.m_pFrame ? static_cast<QWidget *>(app.m_pFrame.data()) : nullptr);
  // -1 means the configuration could not be read, so the connection error is reported and the
  // controller window closed.
  if (dialog.LoadResult() == -1) {
    app.ReportServerConnectError(nullptr, app.m_nServer);
    app.CloseControllerWindow();
    return;
  }
  // Other failures have already shown their own box in Load, so the dialog is dropped quietly.
  if (dialog.LoadResult() != 0) return;
  app.RunDialog(dialog);
}

// ---- CInitProgressList, CInitStatusDlg

CInitProgressList::CInitProgressList(QWidget *parent, const InitStatusModel &model) : QListWidget(parent) {
  setObjectName("idc1658");
  setSelectionMode(QAbstractItemView::MultiSelection);
  setItemDelegate(new ProgressRowDelegate(this, model.Mode()));
  setMinimumSize(380, 160);
}

// Must be created with new: both WA_DeleteOnClose and Close() have Qt delete the object.
CInitStatusDlg::CInitStatusDlg(QWidget *parent, int mode) : QDialog(parent, Qt::Tool) {
  setObjectName("CInitStatusDlg");
  setAttribute(Qt::WA_DeleteOnClose);
  model_ = std::make_unique<InitStatusModel>(App(), mode);
  setWindowTitle(QString::fromStdString(model_->Caption()));
  auto *layout = new QVBoxLayout(this);
  auto *headers = new QHBoxLayout;
  headers->addWidget(new QLabel("Drive", this));
  headers->addWidget(Header("Cancel", 1839, this));
  headers->addStretch();
  headers->addWidget(Header("%Done", 1840, this));
  layout->addLayout(headers);
  list_ = new CInitProgressList(this, *model_);
  layout->addWidget(list_);
  auto *buttons = new QHBoxLayout;
  cancel_all_ = Button("Cancel All", 1735, this);
  QPushButton *close = Button("Close", 2, this);
  buttons->addWidget(cancel_all_);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  cancel_all_->setVisible(mode == 0);
  connect(close, &QPushButton::clicked, this, [this] { Close(); });
  connect(cancel_all_, &QPushButton::clicked, this, [this] {
    {
      // Selecting every row would otherwise raise the selection signal and ask the question a
      // second time.
      QSignalBlocker block(list_);
      list_->selectAll();
    }
    AskCancel();
  });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    // Crossing a single row already asks to cancel, and the answer covers all rows. The tests skip
    // selections that were just cleared and changes made while the question is open.
    if (!asking_ && !list_->selectedItems().isEmpty()) AskCancel();
  });
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  new common::ContextHelp(this, kStatusHelp, HelpOf);
  if (!model_->Open()) {
    // The close is posted, not carried out here, because OpenInitStatus still calls show() on the
    // pointer and returns it; the dialog goes once the event loop runs.
    plat::PostWindowMessage(this, plat::WM_CLOSE);
    return;
  }
  Show();
  timer_.start(kPollMs);
}

CInitStatusDlg::~CInitStatusDlg() { timer_.stop(); }

void CInitStatusDlg::Show() {
  // The list is rebuilt from nothing, so crosses are lost at each poll; the blocker keeps that
  // from reaching the selection handler.
  QSignalBlocker block(list_);
  list_->clear();
  for (const InitStatusModel::Row &r : model_->Rows()) {
    auto *item = new QListWidgetItem(list_);
    item->setData(kDriveRole, int(r.number));
    item->setData(kPercentRole, r.percent);
    item->setText(QString("%1 %2%").arg(r.number).arg(r.percent));
  }
  list_->viewport()->update();
}

void CInitStatusDlg::OnTimer() {
  // Polls go on while the cancel question is open: an initialisation that
  // ends meanwhile may close the dialog, and the answer is then ignored.
  if (closed_) return;
  // Stopping before the poll and starting after it makes the five seconds count from the end of
  // one poll, however slow the replies are.
  timer_.stop();
  // False means that no row is left to follow; the emptied list is drawn and the dialog goes.
  if (!model_->Poll()) {
    Show();
    Close();
    return;
  }
  Show();
  timer_.start(kPollMs);
}

void CInitStatusDlg::AskCancel() {
  if (model_->Mode() != 0 || closed_) return;
  asking_ = true;
  // The question runs its own event loop, in which a poll can close and even delete this dialog.
  // After it returns, self must be tested before closed_ or another member is touched.
  QPointer<CInitStatusDlg> self(this);
  const int answer = CaptionedBox(App(), kCancelInitQuestion, "", plat::BoxIcon::Question, plat::BoxButtons::YesNo, 1);
  if (!self || closed_) return; // closed meanwhile: nothing left to cancel
  asking_ = false;
  if (answer != plat::IDYES) {
    QSignalBlocker block(list_);
    list_->clearSelection();
    return;
  }
  {
    // asking_ is already false here, so an unblocked selectAll would put the question again.
    QSignalBlocker block(list_);
    list_->selectAll();
  }
  cancel_all_->setEnabled(false);
  // The model drops its rows here, so the Show that follows draws an empty list before the dialog
  // goes.
  model_->CancelAll();
  Show();
  Close();
}

// Hides at once but leaves the deletion to the event loop, because OnTimer and AskCancel are still
// running on this object when they call it. A second call returns at the closed_ test.
void CInitStatusDlg::Close() {
  if (closed_) return;
  closed_ = true;
  timer_.stop();
  hide();
  deleteLater();
}

// Reached by the window's own close and the posted WM_CLOSE. QDialog's handler is not called, as
// it would go through reject() into Close(); setting closed_ here makes late ticks and answers
// return early.
void CInitStatusDlg::closeEvent(QCloseEvent *event) {
  closed_ = true;
  timer_.stop();
  event->accept(); // WA_DeleteOnClose deletes it
}

// The returned dialog can delete itself at any later time, so keep it in a QPointer and not in a
// plain pointer.
QWidget *OpenInitStatus(QWidget *parent, int mode) {
  auto *dialog = new CInitStatusDlg(parent, mode);
  dialog->show();
  return dialog;
}

} // namespace san
