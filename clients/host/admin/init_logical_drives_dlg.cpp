/*
 * Puts the two drive lists of InitLogDrvModel on screen and carries the selection between them and
 * the model. Row i of a list box stands for row i of the model's list, and the copying in both
 * directions relies on that. A click goes from the box to the model through TakeSelection; Select
 * All, Clear All and the answers given on OK go from the model to the box through ShowSelection.
 * After either, UpdateSelectionSummary sets the totals and buttons anew. The opener must call Load
 * before it runs the dialog.
 */
#include "clients/host/admin/init_logical_drives_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/server_list.h"

namespace host {
namespace {
constexpr uint32_t kHelp = 0x0002012F;
// Control id and help id in turn, closed by two zeros; the controls listed share one help id.
constexpr uint32_t kHelpPairs[] = {49,  kHelp, 69, kHelp, 1713, kHelp, 452, kHelp, 1714, kHelp, 453, kHelp,
                                   83,  kHelp, 82, kHelp, 1,    kHelp, 2,   kHelp, 0,    0};
const QColor kBlue(0, 0, 255);

QString IdName(int id) { return QString("idc%1").arg(id); }

// Made without a parent; adding it to a layout installed on a widget gives it one, and with it an
// owner.
QPushButton *Button(const char *text, int id) {
  auto *button = new QPushButton(text);
  button->setObjectName(IdName(id));
  return button;
}

QLabel *Header(const char *text, int id) {
  auto *label = new QLabel(text);
  label->setObjectName(IdName(id));
  return label;
}

// A tick inside box.
void DrawCheckMark(QPainter &p, const QRect &box, const QColor &colour) {
  QPen pen(colour, 2);
  p.setPen(pen);
  // The corners are fractions of the box, so the tick grows with the font. In a box of 10 by 10 at
  // the origin they are (2, 5), (4.2, 7.5) and (8, 2.5).
  const QPointF a(box.left() + box.width() * 0.2, box.top() + box.height() * 0.5);
  const QPointF b(box.left() + box.width() * 0.42, box.top() + box.height() * 0.75);
  const QPointF c(box.left() + box.width() * 0.8, box.top() + box.height() * 0.25);
  p.drawLine(a, b);
  p.drawLine(b, c);
}

// Draws a row as a check box with two columns. The column positions are asked of the list at each
// paint, so they follow the headers when the layout moves them.
class InitDriveDelegate : public QStyledItemDelegate {
public:
  explicit InitDriveDelegate(InitDriveListBox *list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
    return QSize(option.rect.width(), option.fontMetrics.height() + 4);
  }

  // The base class's paint is not called, so a selected row gets no highlight bar: the tick alone
  // shows the selection. The painter is shared with the other rows, hence the save and restore
  // around the pen and brush changes.
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRect r = option.rect;
    const QFontMetrics &fm = option.fontMetrics;
    const int h = fm.height();
    const int width = fm.averageCharWidth();
    const bool background = index.data(InitDriveListBox::kBackgroundRole).toBool();
    p->save();
    p->fillRect(r, Qt::white);
    // A square one pixel smaller than the font height, centred in the row: with a height of 20 and
    // a font of 16 it starts 2 pixels down with sides of 15.
    const QRect box(r.left() + 2, r.top() + (r.height() - h) / 2, h - 1, h - 1);
    p->setPen(Qt::black);
    p->setBrush(Qt::NoBrush);
    p->drawRect(box);
    if (option.state & QStyle::State_Selected) DrawCheckMark(*p, box, background ? kBlue : QColor(Qt::black));
    // Right alignment lines up the digits. TextDontClip lets a text wider than its column, such as
    // "* 12" in three characters, run over the edge instead of being cut.
    const int flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    const int number = index.data(InitDriveListBox::kNumberRole).toInt();
    p->setPen(background ? kBlue : QColor(Qt::black));
    p->drawText(QRect(list_->DriveX(), r.top(), 3 * width, r.height()), flags,
                background ? QString("* %1").arg(number) : QString::number(number));
    p->setPen(Qt::black);
    p->drawText(QRect(list_->SizeX(), r.top(), 6 * width, r.height()), flags,
                QString::number(index.data(InitDriveListBox::kSizeRole).toUInt()));
    p->restore();
  }

private:
  InitDriveListBox *list_;
};
} // namespace

InitDriveListBox::InitDriveListBox(int id, QWidget *parent) : QListWidget(parent) {
  setObjectName(IdName(id));
  // In this mode a click toggles one row and leaves the others as they are, which is how check
  // boxes behave.
  setSelectionMode(QAbstractItemView::MultiSelection);
  // setItemDelegate does not take ownership; the delegate is freed with the list because the list
  // is its parent.
  setItemDelegate(new InitDriveDelegate(this));
  setMinimumSize(170, 150);
}

void InitDriveListBox::SetHeaders(QLabel *drive, QLabel *size) {
  drive_header_ = drive;
  size_header_ = size;
}

// Header and viewport have different parents, so both left edges are taken in window coordinates
// and subtracted: a header at 60 and a viewport at 22 give 38. The header must lie in the same
// window as the list; without a header the column starts at 0.
int InitDriveListBox::HeaderX(const QLabel *header) const {
  if (!header) return 0;
  return header->mapTo(window(), QPoint(0, 0)).x() - viewport()->mapTo(window(), QPoint(0, 0)).x();
}

int InitDriveListBox::DriveX() const { return HeaderX(drive_header_); }
int InitDriveListBox::SizeX() const { return HeaderX(size_header_); }

void InitDriveListBox::Fill(const std::vector<InitDriveRow> &rows) {
  clear();
  for (const InitDriveRow &row : rows) {
    // The delegate paints from the roles set below, not from this text.
    auto *item = new QListWidgetItem(QString("%1%2 %3 MB").arg(row.background ? "* " : "").arg(row.number).arg(row.size_mb));
    item->setData(Qt::UserRole, row.index);
    item->setData(kBackgroundRole, row.background);
    item->setData(kNumberRole, int(row.number));
    item->setData(kSizeRole, row.size_mb);
    addItem(item);
  }
  // The items are new and unselected, so the model's flags are applied once all of them exist.
  ShowSelection(rows);
}

void InitDriveListBox::ShowSelection(const std::vector<InitDriveRow> &rows) {
  // Without the blocker the first setSelected would run TakeSelection, which copies the whole box
  // into the model. On Select All with three rows, rows 2 and 3 would be set back to unselected
  // before their turn came.
  const QSignalBlocker quiet(this);
  for (int i = 0; i < count() && size_t(i) < rows.size(); ++i) item(i)->setSelected(rows[size_t(i)].selected);
  viewport()->update();
}

CInitLogDrvDlg::CInitLogDrvDlg(QWidget *parent, CClientApp &app)
    : QDialog(parent), model_(std::make_unique<InitLogDrvModel>(app)) {
  setObjectName("CInitLogDrvDlg");
  setWindowTitle("Initialize Logical Drives");
  struct Side {
    const char *title;
    int list, drive, size, select_all, clear_all;
  };
  constexpr Side kSides[] = {{"Uninitialized Logical Drives", 49, 1819, 1820, 1713, 452},
                             {"Initialized Logical Drives", 69, 1821, 1822, 1714, 453}};
  auto *grid = new QGridLayout(this);
  for (int side = 0; side < 2; ++side) {
    const Side &s = kSides[side];
    auto *group = new QGroupBox(s.title);
    auto *inside = new QGridLayout(group);
    auto *headers = new QHBoxLayout;
    QLabel *drive = Header("Drive", s.drive);
    QLabel *size = Header("Size (MB)", s.size);
    // Leaves room for the check box, so that the "Drive" column starts to the right of it.
    headers->addSpacing(fontMetrics().height() + 8);
    headers->addWidget(drive);
    headers->addSpacing(fontMetrics().averageCharWidth() * 2);
    headers->addWidget(size);
    headers->addStretch();
    inside->addLayout(headers, 0, 0, 1, 2);
    auto *list = new InitDriveListBox(s.list);
    list->SetHeaders(drive, size);
    inside->addWidget(list, 1, 0, 1, 2);
    select_all_[size_t(side)] = Button("Select All", s.select_all);
    clear_all_[size_t(side)] = Button("Clear All", s.clear_all);
    inside->addWidget(select_all_[size_t(side)], 2, 0);
    inside->addWidget(clear_all_[size_t(side)], 2, 1);
    grid->addWidget(group, 0, side);
    lists_[size_t(side)] = list;
    // The handlers capture this copy by value, since they run long after the loop variable is
    // gone.
    const auto which = InitLogDrvModel::List(side);
    connect(list, &QListWidget::itemSelectionChanged, this, [this, which] { TakeSelection(which); });
    connect(select_all_[size_t(side)], &QPushButton::clicked, this, [this, which] { SelectAll(which, true); });
    connect(clear_all_[size_t(side)], &QPushButton::clicked, this, [this, which] { SelectAll(which, false); });
  }
  auto *summary = new QHBoxLayout;
  count_ = new QLineEdit;
  count_->setObjectName(IdName(83));
  total_ = new QLineEdit;
  total_->setObjectName(IdName(82));
  for (QLineEdit *edit : {count_, total_}) {
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(fontMetrics().averageCharWidth() * 12);
  }
  summary->addWidget(new QLabel("Drives selected:"));
  summary->addWidget(count_);
  summary->addSpacing(12);
  summary->addWidget(new QLabel("Total size (MB):"));
  summary->addWidget(total_);
  summary->addStretch();
  ok_ = Button("OK", 1);
  QPushButton *cancel = Button("Cancel", 2);
  summary->addWidget(ok_);
  summary->addWidget(cancel);
  grid->addLayout(summary, 1, 0, 1, 2);
  ok_->setDefault(true); // once the dialog holds it: Enter presses OK
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  InstallDialogHelp(this, kHelpPairs);
}

CInitLogDrvDlg::~CInitLogDrvDlg() = default;

// On failure the boxes stay unfilled and the caller must not run the dialog.
int CInitLogDrvDlg::Load() {
  if (model_->Load() != 0) return -1;
  for (int side = 0; side < 2; ++side) lists_[size_t(side)]->Fill(model_->Rows(InitLogDrvModel::List(side)));
  UpdateSelectionSummary();
  return 0;
}

void CInitLogDrvDlg::TakeSelection(InitLogDrvModel::List list) {
  std::vector<InitDriveRow> &rows = model_->Rows(list);
  InitDriveListBox *box = lists_[list];
  for (int i = 0; i < box->count() && size_t(i) < rows.size(); ++i) rows[size_t(i)].selected = box->item(i)->isSelected();
  UpdateSelectionSummary();
}

// The box is updated with its signals blocked, so TakeSelection does not run and the summary has
// to be refreshed here.
void CInitLogDrvDlg::SelectAll(InitLogDrvModel::List list, bool selected) {
  model_->SelectAll(list, selected);
  lists_[list]->ShowSelection(model_->Rows(list));
  UpdateSelectionSummary();
}

void CInitLogDrvDlg::UpdateSelectionSummary() {
  const InitLogDrvModel::Summary s = model_->Summarize();
  for (size_t side = 0; side < 2; ++side) {
    select_all_[side]->setEnabled(s.select_all[side]);
    clear_all_[side]->setEnabled(s.clear_all[side]);
  }
  count_->setText(QString::number(s.count));
  total_->setText(QString::number(s.total_mb));
  // OK is the default button, so with nothing selected Enter does not start anything either.
  ok_->setEnabled(s.ok);
}

// A refusal keeps the dialog open, with the drives answered No already unticked.
void CInitLogDrvDlg::OnOK() {
  const bool confirmed = model_->Confirm();
  // The questions may have taken drives out of the selection.
  for (int side = 0; side < 2; ++side) lists_[size_t(side)]->ShowSelection(model_->Rows(InitLogDrvModel::List(side)));
  UpdateSelectionSummary();
  if (!confirmed) return;
  // accept hides the dialog and ends its modal loop, but this handler goes on, so the starts are
  // sent with the window gone. The model is still there, because the opener's dialog object lives
  // until the loop has returned.
  accept();
  model_->Start();
}

// The dialog is loaded before it is shown, so after a failed read the user sees the connection
// error and no empty window. Without an interaction object the dialog runs its own modal loop.
void RunInitLogicalDrives(CClientApp &app, QWidget *parent) {
  CInitLogDrvDlg dialog(parent, app);
  if (dialog.Load() != 0) {
    ReportServerConnectError(app, size_t(app.m_CurrentServer.load()));
    return;
  }
  if (app.m_Interaction) app.m_Interaction->RunDialog(dialog);
  else dialog.exec();
}

} // namespace host
