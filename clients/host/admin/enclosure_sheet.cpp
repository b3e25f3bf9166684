/*
 * Shows the current controller's enclosure report in a two-tab dialog and repeats a locate command
 * to one enclosure while a message box is open. The sheet owns the report and both tabs refer to
 * it; a tab turns it into rows only when first shown. The constructor builds the starting tab
 * itself, and later tabs are built from the tab widget's change signal. Selecting a row records
 * its enclosure number, which OnLocate copies before sending the first command and starting the
 * repeat timer.
 */
#include "clients/host/admin/enclosure_sheet.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"

namespace host {
namespace {
constexpr int kLocateMs = 200;
constexpr uint8_t kEnclosureKind = 17;
constexpr int kLocateId = 100;
constexpr const char *kLocateBox = "This will affect system performance.\nWhen finished locating, click 'OK'.";
constexpr uint32_t kHelp = 0x00020733;
// Control id and help context in turn, closed by a pair of zeros. The ids are the ones the object
// names carry: both lists, Locate and Close share one topic.
constexpr uint32_t kHelpPairs[] = {2514, kHelp, 2516, kHelp, kLocateId, kHelp, 1, kHelp, 0, 0};

// The status pictures: OK, critical, failed, and the blank one of the
// rows after an enclosure's first.
QIcon StatusPicture(int picture) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::white);
  // A number outside 0 to 2, such as -1 or 3, draws no disc and leaves the plain white square.
  if (picture >= 0 && picture < 3) {
    static const QColor kColours[] = {QColor(0, 160, 0), QColor(224, 192, 0), QColor(208, 0, 0)};
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(kColours[picture]);
    p.drawEllipse(2, 2, 11, 11);
  }
  return QIcon(pixmap);
}
} // namespace

EnclosureTab::EnclosureTab(const EnclosureReport &report, int list_id, QWidget *parent)
    : QWidget(parent), report_(report), list_(new QTreeWidget) {
  list_->setObjectName(QString("idc%1").arg(list_id));
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  // Connected before Build runs, so the row Build selects is recorded too. Qt passes a null item
  // when the list has no current row; the last number is then kept.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
    if (item) selected_ = item->data(0, Qt::UserRole).toInt();
  });
}

// Measures the titles in the header, so SetColumns must set the labels before calling this. Three
// average characters are added to each title: with a 45 pixel title and 6 pixel characters, a
// width of 50 becomes 45 + 18 = 63.
void EnclosureTab::SetWidths(std::initializer_list<int> widths) {
  // The template's widths, never narrower than a column's title.
  const QFontMetrics metrics(list_->header()->font());
  int column = 0;
  for (int width : widths) {
    const int title = metrics.horizontalAdvance(list_->headerItem()->text(column)) + 3 * metrics.averageCharWidth();
    list_->setColumnWidth(column++, std::max(width, title));
  }
}

// Runs once per tab; later calls return at built_. It relies on the derived class for the columns
// and rows, so it cannot be called from the base constructor, where those overrides are not yet in
// place.
void EnclosureTab::Build() {
  if (built_) return;
  built_ = true;
  SetColumns();
  for (const EnclosureRow &row : Rows()) {
    QStringList cells;
    for (const std::string &c : row.cells) cells << QString::fromStdString(c);
    auto *item = new QTreeWidgetItem(cells);
    item->setIcon(0, StatusPicture(row.picture));
    // The number travels with the row under the same column and role that the selection handler
    // reads.
    item->setData(0, Qt::UserRole, row.enclosure);
    list_->addTopLevelItem(item);
  }
  // Makes "Locate..." usable without a click, as this fires the selection handler. An empty report
  // leaves the selected number at 0.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
}

EnclosureInfoTab::EnclosureInfoTab(const EnclosureReport &report, QWidget *parent)
    : EnclosureTab(report, 2514, parent) {
  setObjectName("EnclosureInfoTab");
}

void EnclosureInfoTab::SetColumns() {
  list_->setHeaderLabels({"Enclosure Status", "Type", "WWN/INQ", "Vendor", "Product", "Version", "Slots"});
  SetWidths({115, 60, 160, 98, 140, 65, 50});
}

EnclosureDetailsTab::EnclosureDetailsTab(const EnclosureReport &report, QWidget *parent)
    : EnclosureTab(report, 2516, parent) {
  setObjectName("EnclosureDetailsTab");
}

// Titles and widths pair by position, ten of each, so a column added to one list needs its entry
// in the other.
void EnclosureDetailsTab::SetColumns() {
  list_->setHeaderLabels(
      {"Enclosure Status", "Access", "Fans", "Power", "Temperature", "Alarm", "UPS", "Error", "Information", ""});
  SetWidths({115, 70, 80, 70, 120, 80, 110, 100, 730, 10});
}

EnclosureSheet::EnclosureSheet(const QString &title, QWidget *parent, int first_page, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint), app_(app), report_(app) {
  setObjectName("EnclosureSheet");
  setWindowTitle(title);
  tabs_ = new QTabWidget;
  info_ = new EnclosureInfoTab(report_);
  details_ = new EnclosureDetailsTab(report_);
  tabs_->addTab(info_, "Information");
  tabs_->addTab(details_, "Details");
  auto *locate = new QPushButton("Locate...");
  locate->setObjectName(QString("idc%1").arg(kLocateId));
  auto *close = new QPushButton("Close");
  close->setObjectName("idc1");
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(locate);
  buttons->addWidget(close);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(locate, &QPushButton::clicked, this, [this] { OnLocate(); });
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) {
    if (auto *tab = dynamic_cast<EnclosureTab *>(tabs_->widget(page))) tab->Build();
  });
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (timer_.isActive() && !LocateOnce()) timer_.stop();
  });
  // The tab widget already stands on page 0, so asking for 0 emits no signal and the next line has
  // to build that tab. For page 1 the signal builds it and the second Build returns at once.
  tabs_->setCurrentIndex(first_page == 1 ? 1 : 0);
  if (auto *tab = dynamic_cast<EnclosureTab *>(tabs_->currentWidget())) tab->Build();
  resize(760, 300);
  InstallDialogHelp(this, kHelpPairs);
}

// True when the link answers 0. Any other answer ends the repetition.
bool EnclosureSheet::LocateOnce() {
  return app_.Link().LocateDeviceByNumber(app_.m_CurrentController, uint16_t(locating_), kEnclosureKind) == 0;
}

// The enclosure number is copied once, so each repeat goes to the same enclosure. A failing first
// command shows no box. The repeats last as long as ShowBox runs, and without an interaction
// object the timer stops straight away, leaving just the first command.
void EnclosureSheet::OnLocate() {
  auto *tab = dynamic_cast<EnclosureTab *>(tabs_->currentWidget());
  locating_ = tab ? tab->SelectedEnclosure() : 0;
  if (!LocateOnce()) return;
  timer_.start(kLocateMs);
  plat::BoxRequest box;
  box.text = kLocateBox;
  box.caption = "Locate Device";
  box.icon = plat::BoxIcon::Warning;
  if (app_.m_Interaction) app_.m_Interaction->ShowBox(box);
  timer_.stop();
}

void RunEnclosureSheet(CClientApp &app, QWidget *parent) {
  EnclosureSheet sheet("Enclosure Information", parent, 0, app);
  if (app.m_Interaction) app.m_Interaction->RunDialog(sheet);
  else sheet.exec();
}

} // namespace host
