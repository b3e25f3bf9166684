/*
 * Lets the user give each planned logical drive a LUN on each host port and then starts the
 * commit. The mapping being edited lives in table_; the combo boxes are filled from it and write
 * back through OnChosen. The first showing goes through Restore, later ones reload the engine's
 * WorkingLunMap, which OnKillActive and Apply write. The count of planned drives is taken again on
 * activation, because the earlier pages may have changed it.
 */
#include "clients/san/wizard/lun_map_page.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <vector>

#include "clients/common/shell/context_help.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/lun_map_builders.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/link/lun_map_save.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/raid_sheet.h"

namespace san {
namespace {

// Controls of dialog 712 by row: RAID and size texts, the lists by port.
constexpr std::array<int, 8> kRaidIds = {863, 864, 865, 867, 868, 869, 870, 871};
constexpr std::array<std::array<int, 8>, 4> kCellIds = {{{880, 881, 882, 883, 2145, 2146, 2147, 2148},
                                                         {839, 840, 841, 842, 843, 844, 845, 846},
                                                         {847, 848, 849, 850, 851, 852, 853, 854},
                                                         {855, 856, 857, 858, 859, 860, 861, 862}}};
constexpr int kLunMapSourceDefault = 8;
constexpr int kRaid01 = 6, kJbod = 7;
constexpr const char *kReadFailed = "Failed to get current LUN mapping image from controller.\nWill use default mapping.";
constexpr const char *kNoLunZero = "At least 1 host port does not have a LUN 0 mapped.\nClick OK to return to LUN Mapping.";
constexpr const char *kTwoPorts =
    "At least 1 Logical Drive is mapped to more than 1 controller.\nClick OK to return to LUN Mapping.";

// Help topics by control; every list shares one.
constexpr uint32_t kListHelp = 0x206C5;
// Builds pairs of control id and topic with a closing 0: 5 pairs for the buttons and 32 for the
// lists make 74 numbers, 75 with the end mark.
std::vector<uint32_t> HelpTable() {
  std::vector<uint32_t> t = {1, 0x206C3, 2, 0x206C4, 836, 0x206C0, 837, 0x206C1, 838, 0x206C2};
  for (const auto &port : kCellIds)
    for (int id : port) t.insert(t.end(), {uint32_t(id), kListHelp});
  t.push_back(0);
  return t;
}

// The image Restore reads the controller's map into.
LunMapImage &ReadImage() {
  // A single zeroed image that lives as long as the program and is reused by each read. Its
  // content is taken over only after a successful transfer.
  static LunMapImage image{};
  return image;
}

} // namespace

CLunMapPage::CLunMapPage(CRaidSheet &sheet) : CWizardPage(sheet, "CLunMapPage", "4. Lun Mapping") {
  QBoxLayout *area = LayOutWithPicture(0);
  auto *grid = new QGridLayout;
  // The headings break where the dialog's narrow columns break them.
  const char *headings[] = {"Logical\nDrive",       "RAID\nLevel",          "Logical Size\n(MB)", "Controller 0\nPort 0",
                            "Controller 0\nPort 1", "Controller 1\nPort 0", "Controller 1\nPort 1"};
  for (int c = 0; c < 7; ++c) grid->addWidget(Label(headings[c]), 0, c);
  grid->setVerticalSpacing(4);
  for (int d = 0; d < kLunTableDrives; ++d) {
    grid->addWidget(Label(QString::number(d)), d + 1, 0);
    raid_[size_t(d)] = Label("", kRaidIds[size_t(d)]);
    // The size texts have consecutive ids from 872, so drive 7 gets 879, just below the first
    // list's 880.
    size_[size_t(d)] = Label("", 872 + d);
    grid->addWidget(raid_[size_t(d)], d + 1, 1);
    grid->addWidget(size_[size_t(d)], d + 1, 2);
    for (int p = 0; p < kLunTablePorts; ++p) {
      auto *cell = Named(new QComboBox(this), kCellIds[size_t(p)][size_t(d)]);
      cell->setMinimumWidth(80);
      cells_[size_t(p)][size_t(d)] = cell;
      grid->addWidget(cell, d + 1, 3 + p);
      connect(cell, &QComboBox::activated, this, [this, p, d] { OnChosen(p, d); });
    }
  }
  area->addLayout(grid);
  auto *row = new QHBoxLayout;
  clear_all_ = Named(new QPushButton("Clear All", this), 836);
  sequential_ = Named(new QPushButton("Set Sequential", this), 837);
  auto *restore = Named(new QPushButton("Restore", this), 838);
  for (QPushButton *b : {clear_all_, sequential_, restore}) {
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  row->addStretch();
  area->addLayout(row);
  area->addStretch();
  connect(clear_all_, &QPushButton::clicked, this, [this] { OnDefault(LunDefault::ClearAll); });
  connect(sequential_, &QPushButton::clicked, this, [this] { OnDefault(LunDefault::Sequential); });
  connect(restore, &QPushButton::clicked, this, [this] { Restore(); });
  auto *apply = Named(new QPushButton("Apply", this), 1);
  apply->setAutoDefault(false);
  AddButtons(true, false, apply);
  connect(apply, &QPushButton::clicked, this, [this] { Apply(); });

  // Static so that the pointer given to the help object stays valid after the constructor returns.
  static const std::vector<uint32_t> help = HelpTable();
  new common::ContextHelp(this, help.data(), [](const plat::HelpRequest &r) { return App().DoWinHelp(r); });

  // What the page maps for, and the drives the controller window shows.
  CClientApp &app = App();
  const ControllerDescription &d = TheControllerDescription();
  controller_.duplex = (d.ControllerCapabilityWord & kDuplexCapability) != 0;
  // Without a main frame both the type and the link count as 0.
  controller_.type_code = app.m_pFrame ? app.m_pFrame->GetCurrentControllerType() : 0;
  controller_.link_type = app.m_pFrame ? app.m_pFrame->GetCurrentControllerLinkType() : 0;
  // Before the first visit, the drives already on the controller are the ones counted as
  // previously mapped.
  previous_ = d.ControllerLogicalDriveCount;
  CountPlanned();
}

// The index of the first unused entry serves as the count, which needs the planned drives to lie
// together from entry 0: with 0 to 2 in use it gives 3.
void CLunMapPage::CountPlanned() { planned_ = FirstUnusedEntry(App().Engine().LogicalDriveEntries(), 0); }

// The count comes before LoadMapping, which uses it. The flag is cleared last because LoadMapping
// tests it, and an abort leaves it set, so the next showing still starts with Restore.
void CLunMapPage::OnSetActive() {
  CWizardPage::OnSetActive();
  if (App().AbortWizardOnDriveFailure()) return;
  CountPlanned();
  LoadMapping();
  first_showing_ = false;
}

// Stores the mapping for the next visit and remembers how many drives it covered. Leave with 2
// drives and come back with 3, and FromImage gets 3 planned and 2 previous.
bool CLunMapPage::OnKillActive() {
  table_.ToImage(App().Engine().LunMapState().WorkingLunMap, copy_, PortMask());
  previous_ = planned_;
  return true;
}

void CLunMapPage::LoadMapping() {
  if (first_showing_) return Restore();
  copy_ = App().Engine().LunMapState().WorkingLunMap;
  table_.FromImage(copy_, controller_, planned_, previous_);
  RefreshPage();
}

// Takes the mapping from a default if the wizard asks for one, otherwise from the controller. A
// failed read is reported and replaced by the sequential default, so the page has a mapping either
// way.
void CLunMapPage::Restore() {
  CClientApp &app = App();
  ConfigEngine &e = app.Engine();
  if (e.Wizard().LunMapSource == kLunMapSourceDefault) {
    table_.Default(controller_.Restricted() ? LunDefault::Restricted : LunDefault::Sequential, planned_);
  } else if (TransferLunMap(app.Connection(), kLunMapRead, ReadImage(), e.Wizard().wizard_mode)) {
    copy_ = ReadImage();
    table_.FromImage(copy_, controller_, planned_, previous_);
  } else {
    app.ShowBox(kReadFailed, plat::BoxIcon::Warning);
    table_.Default(LunDefault::Sequential, planned_);
  }
  // From here the mapping is held in table_ alone, until leaving the page or Apply writes it back.
  e.LunMapState().WorkingLunMap.fill(0);
  RefreshPage();
}

void CLunMapPage::OnDefault(LunDefault kind) {
  table_.Default(kind, planned_);
  RefreshPage();
}

// The count is refreshed before the rows are drawn, and LunPagePlanned turns it into the number of
// rows to show. Rows past that are hidden, not removed.
void CLunMapPage::RefreshPage() {
  sequential_->setEnabled(!controller_.Restricted());
  clear_all_->setEnabled(controller_.type_code != 104);
  CountPlanned();
  const int shown = LunPagePlanned(planned_);
  const LogicalDriveTable &planned = App().Engine().LogicalDriveEntries();
  for (int d = 0; d < kLunTableDrives; ++d) {
    const bool used = d < shown;
    const LogicalDriveEntry &entry = planned[size_t(d)];
    // The top bit is not part of the level: 0x85 gives 5, and 0x86 gives 6, shown as "0+1".
    const int raid = entry.raid & 0x7F;
    raid_[size_t(d)]->setText(raid == kJbod ? "JBOD" : raid == kRaid01 ? "0+1" : QString::number(raid));
    // Dividing by 2048 turns 512-byte blocks into MB, so 204800 shows as 100.
    size_[size_t(d)]->setText(QString::number(entry.logical_size >> 11));
    raid_[size_t(d)]->setVisible(used);
    size_[size_t(d)]->setVisible(used);
    // Bit p of the mask stands for port p: a mask of 5 shows the lists of ports 0 and 2.
    for (int p = 0; p < kLunTablePorts; ++p) cells_[size_t(p)][size_t(d)]->setVisible(used && (PortMask() & (1u << p)));
  }
  for (int p = 0; p < kLunTablePorts; ++p) FillPortLists(p);
}

// Rebuilds one port's lists from the table. filling_ makes OnChosen ignore changes made here,
// which would otherwise be taken for the user's choices.
void CLunMapPage::FillPortLists(int port) {
  filling_ = true;
  for (int d = 0; d < kLunTableDrives; ++d) {
    QComboBox *cell = cells_[size_t(port)][size_t(d)];
    cell->clear();
    if (d >= LunPagePlanned(planned_)) continue;
    const LunTable::Choices c = table_.ListFor(port, d, planned_);
    for (const std::string &item : c.items) cell->addItem(QString::fromStdString(item));
    cell->setCurrentIndex(c.selected);
  }
  filling_ = false;
}

// "None" becomes kNoLun, other texts their number. The port's lists are then all refilled, since
// the choices for one drive are worked out from the table just changed; other ports are left
// alone.
void CLunMapPage::OnChosen(int port, int drive) {
  if (filling_) return;
  const QString text = cells_[size_t(port)][size_t(drive)]->currentText();
  table_.Choose(port, drive, text == "None" ? kNoLun : text.toInt());
  FillPortLists(port);
}

// Either failed check returns before anything is written, so the user can go on editing. The image
// goes into the engine before CommitArrays runs, so that the commit finds the mapping shown on the
// page.
void CLunMapPage::Apply() {
  CClientApp &app = App();
  if (app.AbortWizardOnDriveFailure()) return;
  switch (table_.Check(controller_, planned_)) {
  case LunCheck::NoLunZero: app.ShowBox(kNoLunZero, plat::BoxIcon::Error); return;
  case LunCheck::MoreThanOnePort: app.ShowBox(kTwoPorts, plat::BoxIcon::Error); return;
  case LunCheck::Ok: break;
  }
  table_.ToImage(app.Engine().LunMapState().WorkingLunMap, copy_, PortMask());
  static_cast<CDrvGroup *>(Sheet().Page(WizardPage::kDrvGroup))->CommitArrays(*this, planned_);
}

} // namespace san
