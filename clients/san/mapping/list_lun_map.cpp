/*
 * Builds and runs the SAN mapping page in two forms, told apart by the older flag. The first
 * activation reads the WWN table, discovers hosts and loads the LUN map and topology; later ones
 * recompute the rows and redraw. Handlers change the SanMapping model or the engine's working LUN
 * map and then refresh the controls from the model. When the WWN table cannot be read there is no
 * model, and the handlers change nothing. Apply passes the work on to the drive group page, and
 * the newer page's WWN table is written by its own method.
 */
#include "clients/san/mapping/list_lun_map.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/common/shell/context_help.h"
#include "clients/platform/window_messages.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/lun_map_builders.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/controller_param_block.h"
#include "clients/san/link/host_discovery.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/link/wwn_table_io.h"
#include "clients/san/mapping/edit_hosts_dlg.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/shell/shell_images.h"
#include "clients/san/shell/status_popups.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/log_drv_conf.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_pages.h"

namespace san {
namespace {

// Pairs of control number and help number, ended by 0.
constexpr uint32_t kListLunMapHelp[] = {1,    0x20E00, 2,    0x20E01, 2552, 0x20E02, 2551, 0x20E03, 2553, 0x20E04,
                                        2557, 0x20E05, 2546, 0x20E06, 2547, 0x20E07, 2548, 0x20E08, 2549, 0x20E09,
                                        607,  0x20E0A, 2555, 0x20E0B, 2545, 0x20E0C, 2556, 0x20E0D, 2542, 0x20E0E,
                                        2607, 0x20E0F, 0};
// The older page's pairs: the same list without 2542 and 2607, the tag and edit buttons, which
// that page keeps disabled.
constexpr uint32_t kListLunMapPageHelp[] = {1,    0x20E00, 2,    0x20E01, 2552, 0x20E02, 2551, 0x20E03,
                                            2553, 0x20E04, 2557, 0x20E05, 2546, 0x20E06, 2547, 0x20E07,
                                            2548, 0x20E08, 2549, 0x20E09, 607,  0x20E0A, 2555, 0x20E0B,
                                            2545, 0x20E0C, 2556, 0x20E0D, 0};
constexpr const char *kPortNames[] = {"C0P0", "C0P1", "C1P0", "C1P1"};
constexpr int kDuplexBit = 0x0004;
// The record starts at byte 32 of the connection's buffer, so its topology byte is buffer byte 68.
constexpr int kParamRecordAt = 32, kParamTopologyByte = 36;
// How often the page looks at the discovery walk while it waits for it.
constexpr int kDiscoveryPollMs = 50;

// The host states' marks, scaled nowhere: 10 x 10.
QIcon StateIcon(uint8_t state) { return QIcon(QPixmap::fromImage(SanBitmap(743 + state))); }

int TextWidth(const QWidget *w, const char *sample) { return w->fontMetrics().horizontalAdvance(sample) + 12; }

// Rows both lists show whole at the sheet's smallest size.
constexpr int kRowsShown = 3;

// The height of list's header, rows rows and frame; with a horizontal
// scroll bar's room when its columns may run past its width.
int ListHeight(QTableWidget *list, int rows, bool scrolls) {
  const int bar = scrolls ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  // With a header of 24, rows of 30, a frame of 1 and a bar of 16, three rows need 24 + 90 + 2 +
  // 16 = 132 pixels.
  return list->horizontalHeader()->sizeHint().height() + rows * list->verticalHeader()->defaultSectionSize() +
         2 * list->frameWidth() + bar;
}

} // namespace

// Creates and connects the controls without asking the controller anything; the data is read by
// InitDialog at the first showing, so the tables are still empty here.
CSanMappingPage::CSanMappingPage(CRaidSheet &sheet, const char *class_name, bool older)
    : CWizardPage(sheet, class_name, "4. SAN Mapping"), older_(older) {
  QBoxLayout *area = LayOutWithPicture(0);
  auto *top = new QHBoxLayout;
  auto *topology_box = new QGroupBox("Topology", this);
  auto *tl = new QVBoxLayout(topology_box);
  topology_ = Named(new QComboBox(topology_box), 2557);
  tl->addWidget(topology_);
  top->addWidget(topology_box);
  auto *port_box = new QGroupBox("Port Selection", this);
  auto *pl = new QHBoxLayout(port_box);
  for (int p = 0; p < 4; ++p) {
    ports_[size_t(p)] = Named(new QRadioButton(kPortNames[p], port_box), 2546 + p);
    pl->addWidget(ports_[size_t(p)]);
    // p is captured by value, because the loop variable is gone when the button is clicked. The
    // button's position p is also its port number in the model and its bit in port_mask.
    connect(ports_[size_t(p)], &QRadioButton::clicked, this, [this, p] { OnPort(p); });
  }
  top->addWidget(port_box);
  area->addLayout(top);

  auto *host_box = new QGroupBox("Host To Logical Drive Mapping", this);
  auto *hl = new QVBoxLayout(host_box);
  hosts_ = Named(new QTableWidget(host_box), 2545);
  hosts_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  hosts_->setSelectionMode(QAbstractItemView::NoSelection);
  hosts_->verticalHeader()->hide();
  hosts_->setIconSize(QSize(10, 10));
  hosts_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Its first column before the height is measured: an empty header has no height.
  hosts_->setColumnCount(1);
  hosts_->setHorizontalHeaderItem(0, new QTableWidgetItem(older_ ? "Hosts" : "Hosts/HBAs"));
  hosts_->setMinimumHeight(ListHeight(hosts_, kRowsShown, true)); // a column per drive may scroll
  hl->addWidget(hosts_);
  auto *host_buttons = new QHBoxLayout;
  tag_ = Named(new QPushButton("Change Host Tag", host_box), 2542);
  edit_ = Named(new QPushButton("Edit Hosts", host_box), 2607);
  host_buttons->addWidget(tag_);
  host_buttons->addWidget(edit_);
  host_buttons->addStretch();
  hl->addLayout(host_buttons);
  area->addWidget(host_box, 1);

  auto *lun_box = new QGroupBox("Logical Drive to LUN Mapping", this);
  auto *ll = new QHBoxLayout(lun_box);
  luns_ = Named(new QTableWidget(0, 2, lun_box), 2556);
  luns_->setHorizontalHeaderLabels({"Logical Drive", "LUN"});
  luns_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  luns_->setSelectionBehavior(QAbstractItemView::SelectRows);
  luns_->setSelectionMode(QAbstractItemView::SingleSelection);
  luns_->verticalHeader()->hide();
  luns_->setColumnWidth(0, TextWidth(luns_, "31. Raid0+1  111111MB"));
  luns_->setColumnWidth(1, TextWidth(luns_, "  LUN  "));
  luns_->installEventFilter(this);
  luns_->setMinimumHeight(ListHeight(luns_, kRowsShown, false));
  ll->addWidget(luns_, 1);
  // The LUN selection and the map's three buttons side by side, so the
  // page keeps its controls whole in the sheet's smallest size.
  auto *selection_box = new QGroupBox("Lun Selection", lun_box);
  auto *sl = new QVBoxLayout(selection_box);
  lun_combo_ = Named(new QComboBox(selection_box), 2555);
  enable_all_ = Named(new QCheckBox("Enable All Hosts", selection_box), 607);
  sl->addWidget(lun_combo_);
  sl->addWidget(enable_all_);
  sl->addStretch();
  ll->addWidget(selection_box, 0, Qt::AlignTop);
  auto *map_buttons = new QVBoxLayout;
  sequential_ = Named(new QPushButton("&Set Sequential", lun_box), 2551);
  clear_ = Named(new QPushButton("&Clear All", lun_box), 2552);
  restore_ = Named(new QPushButton("&Restore", lun_box), 2553);
  for (QPushButton *b : {sequential_, clear_, restore_}) {
    b->setAutoDefault(false);
    map_buttons->addWidget(b);
  }
  map_buttons->addStretch();
  ll->addLayout(map_buttons);
  area->addWidget(lun_box, 1);

  // The page's own Apply (1): the sheet's EnableApply governs only the
  // Disk Arrays and Logical Drives pages' buttons, so a change of the
  // mapping alone can always be applied.
  apply_ = Named(new QPushButton("&Apply", this), 1);
  apply_->setAutoDefault(false);
  AddButtons(true, false, apply_);

  connect(hosts_, &QTableWidget::cellClicked, this, &CSanMappingPage::OnHostCell);
  connect(hosts_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // A right click below the last row gives an invalid index and is ignored.
    const QModelIndex index = hosts_->indexAt(at);
    if (index.isValid()) OnHostRightClick(index.row());
  });
  connect(luns_, &QTableWidget::cellClicked, this, [this](int row, int) { OnLunRow(row); });
  // activated and clicked are sent for what the user does, not for setCurrentIndex or setChecked,
  // so a redraw does not come back through these handlers.
  connect(lun_combo_, QOverload<int>::of(&QComboBox::activated), this, [this] { OnLunChosen(); });
  connect(enable_all_, &QCheckBox::clicked, this, &CSanMappingPage::OnEnableAll);
  connect(topology_, QOverload<int>::of(&QComboBox::activated), this, [this] { OnTopologyChosen(); });
  connect(sequential_, &QPushButton::clicked, this, &CSanMappingPage::OnSetSequential);
  connect(clear_, &QPushButton::clicked, this, &CSanMappingPage::OnClearAll);
  connect(restore_, &QPushButton::clicked, this, &CSanMappingPage::OnRestore);
  connect(tag_, &QPushButton::clicked, this, &CSanMappingPage::OnChangeHostTag);
  connect(edit_, &QPushButton::clicked, this, &CSanMappingPage::OnEditHosts);
  connect(apply_, &QPushButton::clicked, this, &CSanMappingPage::OnApply);
  new common::ContextHelp(this, older_ ? kListLunMapPageHelp : kListLunMapHelp,
                          [](const plat::HelpRequest &request) { return App().DoWinHelp(request); });
}

CSanMappingPage::~CSanMappingPage() = default;

void CSanMappingPage::Warn(const std::string &text) { App().ShowBox(text, plat::BoxIcon::Warning); }

// Counts the filled entries from the front and stops at the first with size 0: sizes 500, 200, 0,
// 300 give 2. The bound keeps a full table from being read past its end.
int CSanMappingPage::PlannedCount() const {
  const LogicalDriveTable &t = App().Engine().LogicalDriveEntries();
  int count = 0;
  while (count < kLogicalDriveEntryCount && t[size_t(count)].logical_size != 0) ++count;
  return count;
}

// ---- The first showing ----

bool CSanMappingPage::InitDialog() {
  // The order matters: the WWN table gives the host rows, discovery starts from those rows, and
  // the topology controls can be set only after LoadCurrentMapping has put the topology into the
  // model. Returns false when the table cannot be read; OnSetActive then marks the page as failed.
  CClientApp &app = App();
  CServerConnection &link = app.Connection();
  ControllerDescription &d = TheControllerDescription();
  ConfigEngine &engine = app.Engine();
  MappingInputs in;
  in.older = older_;
  in.brand_code = app.Brand().edition;
  in.duplex = d.ControllerCapabilityWord & kDuplexBit;
  // Without a main frame the link and controller types are passed as 0.
  in.link_type = app.m_pFrame ? app.m_pFrame->GetCurrentControllerLinkType() : 0;
  in.controller_type = app.m_pFrame ? app.m_pFrame->GetCurrentControllerType() : 0;
  in.firmware = d.FirmwareNumber;
  model_ = std::make_unique<SanMapping>(engine.LunMapState().WorkingLunMap, in);

  if (ReadWwnTable(link, model_->table) != 0) {
    model_.reset(); // nothing of the page acts any more
    Warn(older_ ? "Can't read WWNtable" : "Can't read WWNtable.");
    apply_->setEnabled(false); // the page is out of the wizard
    Sheet().EnableApply(false);
    apply_->setEnabled(false); // the page has nothing to apply
    // Posted rather than sent, so that the sheet closes after this call has returned and not in
    // the middle of it.
    plat::PostWindowMessage(&Sheet(), plat::WM_CLOSE);
    return false;
  }
  model_->hosts = BuildHostRows(model_->table, link.MaxHostWwnEntries());
  DiscoverHosts();
  FillHostList();
  model_->InitPlanned(engine.LogicalDriveEntries());
  LoadCurrentMapping();
  const WizardState &w = engine.Wizard();
  // A capacity expansion also keeps its topology fixed, whatever the controller offers.
  topology_->setEnabled(model_->topology != kMappingNoTopology && in.brand_code != 1 &&
                        w.wizard_mode != kWizardCapacityExpansion);
  // With brand code 1 the map cannot be cleared, and under a restricted model it cannot be set to
  // sequential either.
  if (in.brand_code == 1) {
    clear_->setEnabled(false);
    if (model_->Restricted()) sequential_->setEnabled(false);
  }
  // Below this firmware number WriteWwnTable writes nothing, so an edited host table would never
  // reach the controller.
  edit_->setEnabled(!older_ && d.FirmwareNumber >= kWwnTableRequestFirmware);
  // The older page changes a found host's tag by a right click on it.
  tag_->setEnabled(!older_);
  // The topology change runs on the item the combo shows, so the combo is
  // filled first; the change then shows its own choice. Without a topology
  // to choose (none known, a controller type without one, or an edition
  // that fixes the ports) the grey combo shows nothing it could not choose:
  // the ports stay those the controller's reply gave and the commit leaves
  // its topology as it is.
  ShowTopologyCombo();
  if (!older_ && model_->topology != kMappingNoTopology && topology_->currentIndex() >= 0) {
    model_->ChangeTopology(topology_->currentText().toStdString());
    // The wizard keeps its own copy of the topology; it has to be set again after each change in
    // the model.
    engine.Wizard().SelectedTopology = model_->topology;
    ShowTopologyCombo();
  }
  return true;
}

// Replaces the working map by a default one; the caller redraws. The older page builds it through
// the model, where 0 stands for the plain default and 2 for the restricted one (OnClearAll passes
// 1).
void CSanMappingPage::DefaultMap(bool restricted) {
  CClientApp &app = App();
  if (older_) {
    model_->OlderDefaultMap(restricted ? 2 : 0, model_->PageDrives(app.Engine().LogicalDriveEntries()));
    return;
  }
  CServerConnection &link = app.Connection();
  const bool fsi = link.m_NewInterface != 0;
  const MappingInputs &in = model_->Inputs();
  // The ports are asked of the controller only for a restricted map on the new interface;
  // otherwise C0P0 and C1P0 are used.
  const uint8_t ports = fsi && restricted ? ReadRestrictedPorts(link, in.link_type) : kPortsC0P0C1P0;
  BuildDefaultLunMap(app.Engine().LunMapState().WorkingLunMap, fsi, restricted, ports, in.brand_code);
}

void CSanMappingPage::LoadCurrentMapping() {
  // Serves both the first showing and Restore. It overwrites the working map and the model's
  // topology but leaves the host rows and their tags alone.
  CClientApp &app = App();
  CServerConnection &link = app.Connection();
  ConfigEngine &engine = app.Engine();
  WizardState &w = engine.Wizard();
  // Source 8 takes the default map without asking the controller for its own.
  if (w.LunMapSource == 8) {
    DefaultMap(model_->Restricted());
  } else if (!TransferLunMap(link, kLunMapRead, engine.LunMapState().WorkingLunMap, w.wizard_mode)) {
    // The default map fills in after a failed read, so the page still has a map to show and the
    // wizard can go on.
    Warn("Failed to get current LUN mapping image from controller.\nWill use default mapping.");
    DefaultMap(model_->Restricted());
  }
  // The controller's topology: the new interface's parameter block byte
  // 13, else byte 36 of the 64-byte record; bits 4-6.
  std::optional<int> read;
  // read stays empty when the model wants no topology or the request fails; the warning comes just
  // in the second case, and LoadTopology gets the empty value in both.
  if (model_->ReadsTopology()) {
    const uint8_t controller = app.m_nController;
    if (link.m_NewInterface && !older_) {
      (void)controller;
      ControllerParamBlock block(link);
      // A byte of 0xB5 gives 0xB after the shift and 3 after the mask, which drops the top bit.
      if (block.Read() == 0) read = (block.block[13] >> 4) & 7;
    } else if (link.ReadControllerParameterBlock(controller) == 0) {
      // The reply lies in the connection's shared buffer, so it is taken out before another
      // command can overwrite it.
      read = (link.m_Buffer[kParamRecordAt + kParamTopologyByte] >> 4) & 7;
    }
    if (!read) Warn("Error in connecting selected server.");
  }
  model_->LoadTopology(read);
  w.SelectedTopology = model_->topology;
}

void CSanMappingPage::DiscoverHosts() {
  // Collects the servers to ask, lets a DiscoveryWalk query them on its own thread and keeps this
  // thread in a local event loop until the walk is done. It needs the model's host rows and WWN
  // table, so InitDialog calls it after both are set.
  CClientApp &app = App();
  DiscoveryRequest r;
  r.firmware = TheControllerDescription().FirmwareNumber;
  r.older_page = older_;
  r.new_interface = app.Connection().m_NewInterface;
  r.data_port = app.Connection().Context().data_port;
  if (older_) app.ShowBox("Scanning the network for all servers may take several minutes", plat::BoxIcon::Information);
  // The popup of the walk: its progress (the newer page's) and its Cancel,
  // modal so that nothing else of the program acts while the page waits.
  // The popup lives on this stack and the walk fills the page's tables.
  CRaidSheet::DeletionHold hold(Sheet());
  CServerQueryDlg popup("Checking groups", this);
  popup.setWindowModality(Qt::ApplicationModal);
  DiscoverySources sources;
  sources.groups = &app.settings.servers;
  sources.search_all_groups = app.settings.search_all_groups != 0;
  sources.older_page = older_;
  sources.resolve = [](const std::string &entry) { return CGlobalStatus::ResolveServerAddress(entry); };
  sources.lookup_name = [&app](uint32_t address, std::string *name) { return app.LookupServerName(address, name); };
  // Only the server's own kept pair signs on there: its Global Status
  // record's pair index, above 0 (pair 0 is whichever was used last).
  sources.own_pair = [&app](uint32_t address) -> std::optional<std::pair<std::string, std::string>> {
    CGlobalStatus *view = app.m_pGlobalStatus;
    // A missing view or an unknown address ends as pair 0, which the next check turns into no pair
    // at all.
    const int index = view ? view->FindServerByAddress(address) : -1;
    const int pair = index >= 0 ? view->GetServerLoginIndex(index) : 0;
    // The index is checked against the user list; the password is then taken at the same index, so
    // the two lists must stay parallel.
    if (pair <= 0 || size_t(pair) >= app.m_rememberedUsers.size()) return std::nullopt;
    return std::make_pair(app.m_rememberedUsers[size_t(pair)], app.m_rememberedPasswords[size_t(pair)]);
  };
  if (!older_) sources.progress = [&popup](const std::string &text) { popup.SetQueryText(text); };
  // Shown before the servers are collected, since resolving their addresses can itself take time.
  popup.show();
  r.servers = CollectDiscoveryServers(sources);
  // With no server to ask, the rows stay as they were built from the WWN table.
  if (r.servers.empty()) return;

  // The walk runs on its own thread; this one answers the window until it
  // ends or the user cancels it.
  DiscoveryWalk walk(std::move(r), model_->hosts, model_->table);
  QEventLoop wait;
  QTimer poll;
  poll.setInterval(kDiscoveryPollMs);
  // The references captured here stay valid because the walk, the popup and the loop outlive exec.
  // Polling also keeps the popup's text on this thread: the walk leaves its progress to be fetched
  // and does not touch the window.
  QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
    if (auto text = walk.TakeProgress(); text && !older_) popup.SetQueryText(*text);
    if (walk.Done()) wait.quit();
  });
  // Cancel asks the walk to stop but does not leave the loop; that happens at the first tick that
  // finds the walk done.
  popup.OfferCancel([&walk] { walk.Cancel(); });
  poll.start();
  wait.exec();
  // A cancelled walk ends here too, so the rows are whatever Finish returns in either case.
  model_->hosts = walk.Finish();
}

// ---- Showing ----

void CSanMappingPage::OnSetActive() {
  // Runs at each showing, and the handlers call it as well when a change may alter the rows or
  // ports and not just the cells.
  CWizardPage::OnSetActive();
  if (failed_) return;
  if (!initialised_) {
    // Set before InitDialog, which runs an event loop during discovery: a call that arrives
    // meanwhile must not start a second initialisation.
    initialised_ = true;
    if (!InitDialog()) {
      // Keeps later showings from going on to use the model, which was reset.
      failed_ = true;
      return;
    }
  }
  const WizardState &w = App().Engine().Wizard();
  // The model's rows come first, then the columns and LUN items made from them; ShowPortView comes
  // last because it fills those columns and changes the text of existing LUN items.
  model_->SetActive(App().Engine().LogicalDriveEntries(), w.wizard_mode, w.expand.create_new != 0);
  FillColumns();
  FillLunList();
  ShowPortView();
}

bool CSanMappingPage::OnKillActive() {
  // Brings the model up to date with the engine's planned drives as the page is left. After a
  // failed start there is no model, and the page can still be left.
  if (model_) model_->InitPlanned(App().Engine().LogicalDriveEntries());
  return true;
}

void CSanMappingPage::ShowTopologyCombo() {
  // While filling_ is set, OnTopologyChosen and OnLunChosen return at once, so rebuilding a combo
  // is not taken for a choice.
  filling_ = true;
  topology_->clear();
  for (const std::string &item : model_->combo.items) topology_->addItem(QString::fromStdString(item));
  topology_->setCurrentIndex(model_->combo.selected);
  filling_ = false;
}

void CSanMappingPage::FillHostList() {
  hosts_->setRowCount(int(model_->hosts.size()));
  if (hosts_->columnCount() < 1) hosts_->setColumnCount(1);
  hosts_->setHorizontalHeaderItem(0, new QTableWidgetItem(older_ ? "Hosts" : "Hosts/HBAs"));
  for (int r = 0; r < int(model_->hosts.size()); ++r) {
    auto *item = new QTableWidgetItem(StateIcon(model_->hosts[size_t(r)].state),
                                      QString::fromStdString(model_->HostText(r)));
    hosts_->setItem(r, 0, item);
  }
  // The column holds the state mark beside the text: the sample text's
  // width with the mark's, and never less than a row needs.
  const int sample = TextWidth(hosts_, older_ ? "XX XX XX XX XX XX XX XX" : "XX XX XX XX XX XX XX XXX") +
                     hosts_->iconSize().width();
  // The cast is needed because QTableView declares sizeHintForColumn protected, while it is public
  // in QAbstractItemView.
  hosts_->setColumnWidth(0, std::max(sample, static_cast<QAbstractItemView *>(hosts_)->sizeHintForColumn(0)));
}

void CSanMappingPage::FillColumns() {
  const auto &rows = model_->rows;
  // Column 0 holds the hosts, so the drive of rows[i] stands in column i + 1. Setting the count
  // also removes columns left from a longer list.
  hosts_->setColumnCount(int(rows.size()) + 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    hosts_->setHorizontalHeaderItem(int(i) + 1, new QTableWidgetItem(QString::number(rows[i])));
    hosts_->setColumnWidth(int(i) + 1, TextWidth(hosts_, "XXXX"));
  }
}

void CSanMappingPage::FillLunList() {
  luns_->setRowCount(int(model_->rows.size()));
  for (int i = 0; i < int(model_->rows.size()); ++i) {
    luns_->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(model_->RowText(i))));
    luns_->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(model_->LunText(i))));
  }
}

void CSanMappingPage::ShowPortView() {
  for (int p = 0; p < 4; ++p) {
    // Bit p of the mask belongs to port p: a mask of 5 enables C0P0 and C1P0.
    ports_[size_t(p)]->setEnabled(model_->port_mask & (1 << p));
    ports_[size_t(p)]->setChecked(p == model_->selected_port);
  }
  for (int h = 0; h < int(model_->hosts.size()); ++h)
    for (int i = 0; i < int(model_->rows.size()); ++i) {
      // A new item is set each time; the table owns it and deletes the one it replaces.
      auto *cell = new QTableWidgetItem(model_->Cell(h, i) ? "X" : "-");
      cell->setTextAlignment(Qt::AlignCenter);
      hosts_->setItem(h, i + 1, cell);
    }
  // The LUN shown for a drive depends on the selected port, so the texts are renewed along with
  // the host cells.
  for (int i = 0; i < int(model_->rows.size()); ++i)
    if (QTableWidgetItem *item = luns_->item(i, 1)) item->setText(QString::fromStdString(model_->LunText(i)));
  ShowLunCombo();
}

void CSanMappingPage::ShowLunCombo() {
  // Redraws the LUN combo, the Enable All box and the selected drive row from one state computed
  // by the model, so the three agree with each other.
  const LunComboState s = model_->LunCombo();
  filling_ = true;
  lun_combo_->clear();
  for (const std::string &item : s.items) lun_combo_->addItem(QString::fromStdString(item));
  lun_combo_->setCurrentIndex(s.selected);
  lun_combo_->setEnabled(s.enabled);
  enable_all_->setChecked(s.enable_all_checked);
  enable_all_->setEnabled(s.enable_all_enabled);
  luns_->clearSelection();
  // A negative drive_row means that no drive is selected.
  if (model_->drive_row >= 0) luns_->selectRow(model_->drive_row);
  filling_ = false;
}

// ---- Handlers ----

void CSanMappingPage::OnPort(int port) {
  if (!model_) return;
  model_->SelectPort(port);
  ShowPortView();
}

void CSanMappingPage::OnHostCell(int row, int column) {
  if (!model_) return;
  // A click in column 3 is drive index 2; a click on the host's name in column 0 is passed as -1.
  const HostClick result = model_->ClickHostCell(row, column - 1, !older_);
  if (result == HostClick::kNotAccessible) App().ShowBox(kNotAccessibleText, plat::BoxIcon::None);
  else if (result == HostClick::kAlreadyEnabled) App().ShowBox(kAlreadyEnabledText, plat::BoxIcon::None);
  // Redrawn after a refused click too, so the cells show what the model holds.
  ShowPortView();
}

void CSanMappingPage::OnHostRightClick(int row) {
  // The conditions are checked from left to right, so on the newer page AdvanceRowTag is not run
  // and the tag stays as it is.
  if (!model_ || !older_ || !model_->AdvanceRowTag(row)) return;
  hosts_->item(row, 0)->setText(QString::fromStdString(model_->HostText(row)));
}

void CSanMappingPage::OnLunRow(int row) {
  if (!model_) return;
  model_->SelectDriveRow(row);
  ShowPortView();
}

void CSanMappingPage::keyPressEvent(QKeyEvent *event) {
  if (model_ && luns_->hasFocus() && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    // Moving the drive row leaves the map unchanged, so refreshing the LUN controls is enough. The
    // key is not passed on, or it could be acted on twice.
    model_->MoveDriveRow(event->key() == Qt::Key_Up ? -1 : 1);
    ShowLunCombo();
    return;
  }
  CWizardPage::keyPressEvent(event);
}

void CSanMappingPage::OnLunChosen() {
  if (!model_ || filling_) return;
  // The model is given the item's text, not its index, so the texts it puts into the combo must be
  // ones it can read back.
  model_->ChangeLun(lun_combo_->currentText().toStdString());
  ShowPortView();
}

void CSanMappingPage::OnEnableAll(bool on) {
  if (!model_) return;
  // A result of 0 or more names the host in conflict, and a negative one means none. The redraw
  // follows in both cases and sets the check box back to the model's state if the change was not
  // made.
  const int conflict = model_->SetEnableAll(on);
  if (conflict >= 0) App().ShowBox("EnableAll: Conflict with host " + std::to_string(conflict), plat::BoxIcon::None);
  ShowPortView();
}

void CSanMappingPage::OnTopologyChosen() {
  if (!model_ || filling_) return;
  model_->ChangeTopology(topology_->currentText().toStdString());
  App().Engine().Wizard().SelectedTopology = model_->topology;
  ShowTopologyCombo();
  // A new topology can change which ports and rows exist, so the page is set up again and not just
  // its cells.
  OnSetActive();
}

void CSanMappingPage::OnSetSequential() {
  if (!model_) return;
  // Asks for the unrestricted default even when the model is restricted, unlike
  // LoadCurrentMapping.
  DefaultMap(false);
  OnSetActive();
}

void CSanMappingPage::OnClearAll() {
  if (!model_) return;
  // The older page clears through its default map routine, with 1 as the kind.
  if (older_) model_->OlderDefaultMap(1, model_->PageDrives(App().Engine().LogicalDriveEntries()));
  else model_->ClearAll();
  OnSetActive();
}

void CSanMappingPage::OnRestore() {
  if (!model_) return;
  // Drops the map edits made on the page. The topology combo is rebuilt as well, because the
  // loaded topology may differ from the one chosen here.
  LoadCurrentMapping();
  ShowTopologyCombo();
  OnSetActive();
}

void CSanMappingPage::OnChangeHostTag() {
  if (!model_ || older_) return;
  model_->ChangeHostTag();
  // Relies on FillHostList having made an item for each host row; item would return null for a row
  // without one.
  for (int r = 0; r < int(model_->hosts.size()); ++r)
    hosts_->item(r, 0)->setText(QString::fromStdString(model_->HostText(r)));
}

void CSanMappingPage::OnEditHosts() {
  if (!model_) return;
  CClientApp &app = App();
  LunMapImage &image = app.Engine().LunMapState().WorkingLunMap;
  CEditHostsDlg dialog(EditHostsModel(model_->hosts, image, model_->rows, model_->selected_port, model_->tag_choice,
                                      model_->Inputs().brand_code),
                       this);
  // Cancel leaves here before anything is copied back.
  if (app.RunDialog(dialog) != QDialog::Accepted) return;
  EditHostsModel &edited = dialog.Model();
  model_->hosts = edited.hosts;
  model_->tag_choice = edited.tag_choice;
  // image refers to the engine's working map, so this assignment replaces the map that Apply will
  // use.
  image = edited.image;
  // Hosts, WWN table and map go in together because they describe the same hosts, and this table
  // is the one WriteWwnTable later sends. It runs before the list is refilled, since the rows may
  // change.
  CompactHosts(model_->hosts, model_->table, image, app.Connection().MaxHostWwnEntries());
  FillHostList();
  // Choosing the same port again makes the model work from the replaced map before the redraw.
  model_->SelectPort(model_->selected_port);
  ShowPortView();
}

void CSanMappingPage::OnApply() {
  if (!model_) return;
  // An empty text means that the map may be applied; otherwise the text is the reason shown to the
  // user, and nothing is committed.
  const std::string refusal = model_->CheckApply();
  if (!refusal.empty()) {
    App().ShowBox(refusal, plat::BoxIcon::Error);
    return;
  }
  // The commit covers the planned arrays as well as the map, so it runs on the drive group page,
  // with this page as the window that asked. The cast relies on the sheet holding a CDrvGroup
  // under that kind.
  static_cast<CDrvGroup *>(Sheet().Page(WizardPage::kDrvGroup))->CommitArrays(*this, PlannedCount());
}

int CListLunMap::WriteWwnTable() {
  const SanMapping *m = Model();
  if (!m) return 0; // the table was never read: nothing the map may name
  // Turns the result round: the free function returns 0 for success, this method 1. Below firmware
  // 1862 nothing is written and the answer is still 1. The san:: is needed because the method's
  // own name hides the function.
  return san::WriteWwnTable(App().Connection(), m->table) == 0 ? 1 : 0;
}

// ---- Installation ----

namespace {
// Returns a new page for the two mapping kinds and null for another kind, so the caller has to
// check the result.
CWizardPage *MakeMappingPage(CRaidSheet &sheet, WizardPage kind) {
  if (kind == WizardPage::kListLunMap) return new CListLunMap(sheet);
  if (kind == WizardPage::kListLunMapPage) return new CListLunMapPage(sheet);
  return nullptr;
}
} // namespace

// Hands the maker over as a function pointer, so the code that creates wizard pages can do without
// these page classes. It has to run before a mapping page is asked for.
void InstallMappingPages() { SetMappingPageMaker(&MakeMappingPage); }

} // namespace san
