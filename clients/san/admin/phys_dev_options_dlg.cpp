/*
 * Lists a controller's devices and writes a chosen speed, width and tag value to the selected
 * ones. The model does the reading and writing; the dialog moves values between it and the
 * widgets: opening loads the model and fills the list, a selection change asks the model what the
 * controls show, and Apply hands over row and combo indexes and redraws. List row i is model row
 * i, so the list must not be sorted on its own. Scanning for devices is a separate command that
 * also reloads the controllers and refreshes their window.
 */
#include "clients/san/admin/phys_dev_options_dlg.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/common/shell/context_help.h"
#include "clients/common/shell/text_fit.h"
#include "clients/san/admin/admin_support.h"
#include "clients/san/files/device_info_texts.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/server_records.h"

namespace san {
namespace {

// Each control id is followed by its help number, and a pair of zeros closes the table; the ids
// are those in the object names below.
constexpr uint32_t kHelpPairs[] = {2525, 0x20D45, 1823, 0x20D46, 1,    0x20D47, 2,    0x20D48,
                                   2520, 0x20D49, 2521, 0x20D4A, 2524, 0x20D4B, 2522, 0x20D4C, 0, 0};
// Title and width in average characters, in the same order as texts in ShowRows.
constexpr std::pair<const char *, int> kColumns[] = {{"Model", 20},          {"Channel", 8},
                                                     {"Target", 7},          {"Transfer Speed", 13},
                                                     {"Transfer Width", 12}, {"Tag Value", 9}};

QPushButton *Button(const char *text, int id, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString("idc%1").arg(id));
  // Qt makes push buttons in a dialog auto-default, so Return in the tag edit would otherwise
  // press one.
  b->setAutoDefault(false);
  return b;
}
int HelpOf(const plat::HelpRequest &r) { return App().DoWinHelp(r); }
int ControllerType(CClientApp &app) { return app.m_pFrame ? app.m_pFrame->GetCurrentControllerType() : 0; }

} // namespace

CPhysDevOptionsDlg::CPhysDevOptionsDlg(uint8_t controller, int mode, QWidget *parent) : QDialog(parent) {
  setObjectName("CPhysDevOptionsDlg");
  setWindowTitle("Physical Device Options");
  CClientApp &app = App();
  const int type = ControllerType(app);
  model_ = std::make_unique<PhysDevOptionsModel>(app.Connection(), TheControllerDescription(), controller, mode, type);
  auto *layout = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setObjectName("idc2520");
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setColumnCount(6);
  QStringList titles;
  const int avg = QFontMetrics(list_->font()).averageCharWidth();
  for (const auto &[title, width] : kColumns) titles << title;
  list_->setHeaderLabels(titles);
  // The larger of the table's width and the title plus 32 pixels: at 7 pixels a character, "Model"
  // starts at 20 * 7 = 140.
  for (int c = 0; c < 6; ++c) list_->header()->resizeSection(c, std::max(kColumns[c].second * avg, 
      QFontMetrics(list_->font()).horizontalAdvance(kColumns[c].first) + 32));
  list_->setMinimumSize(640, 200);
  layout->addWidget(list_);
  auto *controls = new QHBoxLayout;
  speed_ = new QComboBox(this);
  speed_->setObjectName("idc2521");
  width_ = new QComboBox(this);
  width_->setObjectName("idc2524");
  tag_ = new QLineEdit(this);
  tag_->setObjectName("idc2522");
  tag_->setMaximumWidth(60);
  controls->addWidget(new QLabel("Transfer Speed:", this));
  controls->addWidget(speed_);
  controls->addWidget(new QLabel("Transfer Width:", this));
  controls->addWidget(width_);
  controls->addWidget(new QLabel("Tag Value:", this));
  controls->addWidget(tag_);
  controls->addStretch();
  layout->addLayout(controls);
  auto *buttons = new QHBoxLayout;
  QPushButton *set_default = Button("Set Default", 2525, this);
  set_default->hide();
  set_default->setEnabled(false);
  ok_ = Button("OK", 1, this);
  QPushButton *cancel = Button("Cancel", 2, this);
  apply_ = Button("Apply", 1823, this);
  buttons->addStretch();
  for (QPushButton *b : {ok_, cancel, apply_}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &CPhysDevOptionsDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  new common::ContextHelp(this, kHelpPairs, HelpOf);
  if (model_->Fibre()) {
    speed_->setEnabled(false);
    width_->setEnabled(false);
  }
  // The rows must be in the list before the columns are fitted, as the widths come from their
  // texts.
  model_->Load();
  ShowRows();
  // The columns as wide as the drives' texts, and the list wide enough to
  // show them all side by side, so the dialog opens with every text whole.
  common::FitColumnsToContents(*list_);
  // Whatever minimum ShowAllColumns leaves, the list gets no narrower than the 640 set above.
  const int least = list_->minimumWidth();
  common::ShowAllColumns(*list_);
  list_->setMinimumWidth(std::max(least, list_->minimumWidth()));
  // Items are added in the order of the model's arrays, so a combo index is the index Apply
  // expects: speed index 3 is 20 MHz.
  for (int mhz : kSpeedChoices) speed_->addItem(QString::fromStdString(FormatTransferSpeed(mhz, type)));
  for (int bits : kWidthChoices) width_->addItem(QString("%1 %2").arg(bits).arg("Bits"));
  speed_->setCurrentIndex(0);
  width_->setCurrentIndex(0);
  // Nothing is selected yet; OnSelectionChanged turns both on with the first selected row.
  ok_->setEnabled(false);
  apply_->setEnabled(false);
}

CPhysDevOptionsDlg::~CPhysDevOptionsDlg() = default;

void CPhysDevOptionsDlg::ShowRows() {
  // Clearing and reselecting would run OnSelectionChanged, which could overwrite what the user has
  // set in the combos and the tag edit.
  QSignalBlocker block(list_);
  // Taken before clear drops the selection. The indexes still fit afterwards, because Apply
  // neither adds nor removes rows.
  const std::vector<int> kept = Selected();
  list_->clear();
  for (const PhysDevOptionsModel::Row &r : model_->Rows()) {
    auto *item = new QTreeWidgetItem(list_);
    const std::string texts[] = {r.model, std::to_string(r.channel), std::to_string(r.target), r.speed, r.width, r.tag};
    for (int c = 0; c < 6; ++c) item->setText(c, QString::fromStdString(texts[c]));
  }
  for (int i : kept)
    if (i < list_->topLevelItemCount()) list_->topLevelItem(i)->setSelected(true);
}

// Walks the list from the top, so the indexes ascend whatever the order of the clicks, and Apply
// writes in that order.
std::vector<int> CPhysDevOptionsDlg::Selected() const {
  std::vector<int> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

void CPhysDevOptionsDlg::OnSelectionChanged() {
  const PhysDevOptionsModel::Controls c = model_->ControlsFor(Selected());
  ok_->setEnabled(c.ok);
  apply_->setEnabled(c.ok);
  speed_->setEnabled(c.combos);
  width_->setEnabled(c.combos);
  // A drive's own speed that the choices lack is offered while that drive
  // alone is selected; when it goes, nothing is chosen and each device
  // keeps its own speed.
  if (speed_->count() > PhysDevOptionsModel::kOwnSpeed) {
    // Read before the removal, because Qt then moves the current index to a neighbour: from 6 it
    // would fall to 5, and the next Apply would write 80 MHz to the selected devices.
    const bool was_shown = speed_->currentIndex() == PhysDevOptionsModel::kOwnSpeed;
    speed_->removeItem(PhysDevOptionsModel::kOwnSpeed);
    if (was_shown) speed_->setCurrentIndex(-1);
  }
  // The old extra item is gone by now, so this one lands at index 6, which is kOwnSpeed; it must
  // be there before speed_index selects it.
  if (!c.own_speed.empty()) speed_->addItem(QString::fromStdString(c.own_speed));
  if (c.speed_index >= 0) speed_->setCurrentIndex(c.speed_index);
  if (c.width_index >= 0) width_->setCurrentIndex(c.width_index);
  if (!c.tag.empty()) tag_->setText(QString::fromStdString(c.tag));
}

void CPhysDevOptionsDlg::OnApply() {
  bool number = false;
  // Empty or non-numeric text becomes 0, which lies below the model's lowest tag, so each device
  // keeps its own tag value.
  const int tag = tag_->text().trimmed().toInt(&number);
  {
    plat::ScopedWaitCursor wait(App().Interaction());
    model_->Apply(Selected(), number ? tag : 0, speed_->currentIndex(), width_->currentIndex());
  }
  // A completed Apply has read the written devices again, so the list shows what they report and
  // not what was typed.
  ShowRows();
}

void CPhysDevOptionsDlg::accept() {
  OnApply();
  QDialog::accept();
}

void RunPhysicalDeviceOptions(QWidget *parent, int mode) {
  CClientApp &app = App();
  // The controller number is read once here, so the dialog's requests keep going to the same
  // controller while it is open.
  CPhysDevOptionsDlg dialog(app.m_nController.load(), mode, parent);
  app.RunDialog(dialog);
}

void ScanDevices(CClientApp &app, bool show_result) {
  if (app.Brand().edition == 1) app.ShowBox("NOTE: This operation may take 30+ seconds.", plat::BoxIcon::Information);
  CServerConnection &link = app.Connection();
  int result;
  {
    // The block ends the wait cursor before the result box waits for the user.
    plat::ScopedWaitCursor wait(app.Interaction());
    result = link.ScanDevices();
  }
  const std::string text = std::string(result == 0 ? "Scan devices completed" : "Scan devices failed") + ".";
  if (show_result) CaptionedBox(app, text, "Scan Devices", plat::BoxIcon::Information);
  // Runs whatever the scan returned; only a failed list request or a missing status window skips
  // the reload.
  if (link.GetControllerList() == 0 && app.m_pGlobalStatus) {
    // Number and index are saved as a pair and put back after the refill, so the current
    // controller is the same whatever the refill did to them.
    const uint8_t controller = app.m_nController.load();
    const int index = app.m_nControllerIndex;
    // The controller list is taken from the link's buffer, so no other request may come between
    // GetControllerList and this call.
    AppServerRecords().LoadControllers(app.m_nServer, link.m_Buffer, link);
    // The combo lists the server's controllers again with the current one kept.
    app.m_pGlobalStatus->RefreshControllerCombo(app.m_nServer);
    app.m_nController = controller;
    app.m_nControllerIndex = index;
  }
  app.RefreshControllerWindow();
}

} // namespace san
