/*
 * Connects a device list and its option controls to a model that holds the rows and the rules. A
 * changed selection goes to the model, and ShowControls copies back what it allows; Apply and OK
 * hand it the typed tag and the selected rows, and only the answer 1 counts as done. List position
 * and model row index are the same number throughout, so the list must stay in model order.
 * RunPhysDevOptions decides whether the dialog opens at all.
 */
#include "clients/host/admin/phys_dev_options_dlg.h"

#include <QComboBox>
#include <algorithm>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "clients/host/engine/engine_types.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/view_seams.h"

namespace host {
namespace {

// Our help contexts of dialog 740's controls (launcher/kiv2cl_help.def).
constexpr uint32_t kDeviceOptionsHelp[] = {2520, 0x00020F00, 2521, 0x00020F01, 2524, 0x00020F02, 2522, 0x00020F03,
                                           1823, 0x00020F04, 1,    0x00020F05, 2,    0x00020F06, 0,    0};
// Column widths in average character widths.
constexpr int kColumnChars[] = {20, 8, 7, 13, 12, 9};
constexpr const char *kColumns[] = {"Model", "Channel", "Target", "Transfer Speed", "Transfer Width", "Tag Value"};

constexpr const char *kNoDevicesToList = "The server lists no physical devices on this controller.";

template <typename W> W *Named(W *widget, int id) {
  widget->setObjectName(QString("idc%1").arg(id));
  return widget;
}

// Refills a combo box without telling the model. Clearing moves the current index to -1 and the
// first added item moves it to 0; unblocked, the speed list would report both to OnSpeedChange as
// if they had been chosen. The selected index is therefore set last, once all the items are in.
void ShowList(QComboBox *combo, const std::vector<std::string> &items, int selected, bool enabled) {
  const QSignalBlocker quiet(combo);
  combo->clear();
  for (const std::string &item : items) combo->addItem(QString::fromStdString(item));
  combo->setCurrentIndex(selected);
  combo->setEnabled(enabled);
}

} // namespace

CPhysDevOptionsDlg::CPhysDevOptionsDlg(uint8_t controller, bool after_configuration, QWidget *parent, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint), app_(app),
      model_(app.Link(), controller, (app.Link().m_CapabilityFlags & kCapabilityFastSpeeds) != 0) {
  setObjectName("CPhysDevOptionsDlg");
  setWindowTitle(kDeviceOptionsCaption);
  list_ = Named(new QTreeWidget, 2520);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setColumnCount(6);
  QStringList headers;
  for (const char *c : kColumns) headers << c;
  list_->setHeaderLabels(headers);
  // Widths follow the font: at an average of 7 pixels the first column gets 20 * 7 = 140, unless
  // its header needs more.
  const int average = fontMetrics().averageCharWidth();
  int total = 0;
  for (int i = 0; i < 6; ++i) {
    // The header's own text is never cut where a font runs wider.
    const int width = std::max(kColumnChars[i] * average, list_->header()->sectionSizeHint(i));
    list_->setColumnWidth(i, width);
    total += width;
  }
  list_->setMinimumWidth(total + 24);
  speed_ = Named(new QComboBox, 2521);
  width_ = Named(new QComboBox, 2524);
  tag_ = Named(new QLineEdit, 2522);
  ok_ = Named(new QPushButton("OK", this), 1); // the dialog's before it becomes its default
  auto *cancel = Named(new QPushButton("Cancel"), 2);
  apply_ = Named(new QPushButton("Apply"), 1823);
  auto *defaults = Named(new QPushButton("Set Default"), 2525);
  defaults->setEnabled(false);
  defaults->hide();
  ok_->setDefault(true);

  auto *grid = new QGridLayout(this);
  grid->addWidget(list_, 0, 0, 1, 4);
  grid->addWidget(new QLabel("Transfer Speed:"), 1, 0);
  grid->addWidget(speed_, 1, 1);
  grid->addWidget(new QLabel("Transfer Width:"), 2, 0);
  grid->addWidget(width_, 2, 1);
  grid->addWidget(new QLabel("Tag Value:"), 3, 0);
  grid->addWidget(tag_, 3, 1);
  grid->addWidget(ok_, 1, 3);
  grid->addWidget(cancel, 2, 3);
  grid->addWidget(apply_, 3, 3);
  grid->addWidget(defaults, 4, 3);
  grid->setColumnStretch(2, 1);

  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });
  // A width chosen refills the speed list; the tag typed stays.
  connect(width_, &QComboBox::activated, this, [this](int index) {
    model_.OnWidthChange(index);
    // Only the lists are redrawn, since ShowControls could replace the typed tag with the model's.
    ShowLists();
  });
  connect(speed_, &QComboBox::currentIndexChanged, this, [this](int index) { model_.OnSpeedChange(index); });
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection &selected, const QItemSelection &) {
            // Rows being written by ShowRows are not a user's choice and must not reach the model.
            if (showing_) return;
            // The second argument tells whether this change added rows. Taking one of three
            // selected rows out passes the remaining two and false.
            model_.OnDeviceSelection(SelectedRows(), !selected.isEmpty());
            ShowControls();
          });
  InstallDialogHelp(this, kDeviceOptionsHelp);

  // Loaded before the first ShowRows, which draws what the model holds. Without a view or its
  // tables nothing is loaded, and the dialog still opens.
  if (ControllerViewApi *view = app.ControllerView())
    if (const ControllerViewTables *tables = view->Workspace().tables) model_.LoadRows(*tables, after_configuration);
  ShowRows();
  ShowControls();
}

// Gives the selected positions from top to bottom, which the model takes as its row indexes.
std::vector<int> CPhysDevOptionsDlg::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

// Rewrites the items in place and adds those that are missing, so a selection survives a redraw.
// Items are never removed, so this relies on the model's row count not shrinking while the dialog
// is open.
void CPhysDevOptionsDlg::ShowRows() {
  showing_ = true;
  const std::vector<DeviceOptionRow> &rows = model_.Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    QTreeWidgetItem *item = list_->topLevelItem(int(i));
    if (!item) item = new QTreeWidgetItem(list_);
    const DeviceOptionRow &r = rows[i];
    // In the order of kColumns; a column added there needs its text here and a new count in the
    // loops.
    const std::string texts[] = {r.model, std::to_string(r.channel), std::to_string(r.target), r.speed, r.width, r.tag};
    for (int c = 0; c < 6; ++c) item->setText(c, QString::fromStdString(texts[c]));
  }
  showing_ = false;
}

void CPhysDevOptionsDlg::ShowLists() {
  const DeviceOptionControls &c = model_.Controls();
  ShowList(width_, c.widths, c.width, c.width_enabled);
  ShowList(speed_, c.speeds, c.speed, c.speed_enabled);
}

void CPhysDevOptionsDlg::ShowControls() {
  ShowLists();
  const DeviceOptionControls &c = model_.Controls();
  // With the tag disabled, the field keeps its old text and is only greyed.
  if (c.tag_enabled) tag_->setText(QString::fromStdString(c.tag));
  tag_->setEnabled(c.tag_enabled);
  ok_->setEnabled(c.ok_enabled);
  apply_->setEnabled(c.ok_enabled);
}

// No signal reports the tag while it is typed, so its text is read from the field at this point.
int CPhysDevOptionsDlg::ApplyChanges() {
  return model_.ApplyChanges(tag_->text().toStdString(), SelectedRows(), app_.m_Interaction);
}

// Only a successful change reads the selected rows again, but the list is redrawn either way, to
// match whatever the model now holds.
void CPhysDevOptionsDlg::OnApply() {
  if (ApplyChanges() == 1) model_.RereadRows(SelectedRows());
  ShowRows();
}

// The OK button is connected here. Any result but 1 keeps the dialog open with its rows redrawn,
// so the choice can be corrected or cancelled.
void CPhysDevOptionsDlg::accept() {
  if (ApplyChanges() == 1) {
    QDialog::accept();
    return;
  }
  ShowRows();
}

void RunPhysDevOptions(CClientApp &app, bool after_configuration) {
  QWidget *parent = app.m_ControllerViewWnd;
  if (!parent || !app.m_Interaction) return;
  // A controller the server lists no device on gets a line saying so, not
  // an empty list.
  ControllerViewApi *view = app.ControllerView();
  const ControllerViewTables *tables = view ? view->Workspace().tables : nullptr;
  // An empty device table counts as no device present too. The test is skipped after a
  // configuration, and also without tables, where it could not tell; the dialog opens in both
  // cases.
  if (!after_configuration && tables &&
      std::none_of(tables->devices.begin(), tables->devices.end(), [](const auto &d) { return d.present != 0; })) {
    app.ShowBox(kNoDevicesToList, plat::BoxIcon::Information);
    return;
  }
  // A local object, so RunDialog has to return only once the dialog has ended.
  CPhysDevOptionsDlg dialog(app.m_CurrentController, after_configuration, parent, app);
  app.m_Interaction->RunDialog(dialog);
}

} // namespace host
