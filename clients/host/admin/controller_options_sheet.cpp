/*
 * Shows a controller's option block in a modal sheet with one or two tab pages and writes the
 * edited block back. The sheet must read the block into read_ before it builds the pages, because
 * their constructors decode their controls from that copy. On OK, Apply copies read_, takes the
 * fields from each page through TakeData, encodes them into the copy and compares it with read_. A
 * difference is sent under the controller lock once the user agrees. Replies and the outgoing
 * block share the link's one buffer, so the order of link calls matters.
 */
#include "clients/host/admin/controller_options_sheet.h"

#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "clients/host/engine/config_editor.h"
#include "clients/host/files/brand.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/admin/controller_options_dlg.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/view_seams.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace {

// Bits tested in the link's m_CapabilityFlags: bit 1 (value 2) adds the second page, bit 7 (value
// 128) enables the cache-line choice on the first.
constexpr uint32_t kCapabilityAdvanced = 1u << 1, kCapabilityCacheLine = 1u << 7;
constexpr uint8_t kFibreTypeCode = 36;
// Offset within the data part of the GetControllerInfo reply, counted from proto::kNcmdData; the
// byte there goes through DecodeSizeCode before it is shown.
constexpr size_t kInfoCacheLineCode = 454;
constexpr const char *kBlockUnreadable = "Error in connecting selected server.";
constexpr const char *kRateRange = "Please enter an integer between 0 and 50.";
constexpr const char *kDelayRange = "Please enter an integer between 0 and 255.";
constexpr const char *kNotANumber = "Please enter an integer.";

// Pairs of control id and help number, ended by a zero pair. The ids are the ones Named gives to
// the controls; 1 and 2 are the OK and Cancel buttons of the sheet.
constexpr uint32_t kMainHelp[] = {28,    0x20D50, 614,  0x20D52, 607,  0x20D53, 1654, 0x20D54, 11,   0x20D55,
                                  1655,  0x20D65, 12,   0x20D65, 1656, 0x20D66, 13,   0x20D66, 1657, 0x20D67,
                                  14,    0x20D67, 2530, 0x20D56, 1689, 0x20D57, 1690, 0x20D58, 569,  0x20D59,
                                  567,   0x20D5A, 2305, 0x20D5B, 2152, 0x20D5C, 1,    0x20D5D, 2,    0x20D5E,
                                  2569,  0x20D5F, 0,    0};
// A separate table is needed because ids repeat between pages: 607 is the auto-sizing box on the
// first page and the polling box here, with different help numbers.
constexpr uint32_t kAdvancedHelp[] = {2535, 0x20D60, 607, 0x20D61,  2537, 0x20D62,  769,  0x20D63, 2536,
                                      0x20D64, 376,  0x20D68, 35, 0x20D69, 2567, 0x20D69, 2568, 0x20D69, 0, 0};

// Stores the numeric id in the object name, so id 28 becomes "idc28", and returns the same pointer
// so that creation and naming fit in one expression. Since 607 occurs on both pages, a lookup by
// name has to start from the right page.
template <typename W> W *Named(W *w, int id) {
  w->setObjectName(QString("idc%1").arg(id));
  return w;
}

// An edit's whole number; none when it holds none.
std::optional<int> Number(const QLineEdit *edit) {
  // toInt clears ok for empty text, for stray characters and for a number too large for int, so
  // these cases all come back as none. Blanks at either end are trimmed first.
  bool ok = false;
  const int v = edit->text().trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

// ---- Page 1 ----

CControllerOptionNewcod::Rate CControllerOptionNewcod::AddRate(int edit_id, int bar_id, int value) {
  // Both widgets start as children of the page; adding them to a group box's grid later moves them
  // under that box.
  Rate r{Named(new QLineEdit(QString::number(value), this), edit_id),
         Named(new QScrollBar(Qt::Horizontal, this), bar_id)};
  r.bar->setRange(0, kMaxOptionRate);
  r.bar->setSingleStep(1);
  r.bar->setPageStep(10);
  // The bar is set before the signals are connected. A stored rate beyond the limit therefore
  // stays readable in the edit while the bar stops at its end, and TakeData refuses that number
  // until it is corrected.
  r.bar->setValue(std::clamp(value, 0, kMaxOptionRate));
  r.edit->setMaximumWidth(r.edit->fontMetrics().horizontalAdvance("0000") + 12);
  // The comparison leaves the text and its cursor alone when the bar moved because of typing.
  // Typing "07" sets the bar to 7, and the edit then becomes "7". setText does not emit
  // textEdited, so the two handlers cannot chase each other.
  QObject::connect(r.bar, &QScrollBar::valueChanged, r.edit, [edit = r.edit](int v) {
    if (edit->text() != QString::number(v)) edit->setText(QString::number(v));
  });
  // Half-typed or out-of-range text leaves the bar where it was; the complaint waits until
  // TakeData runs.
  QObject::connect(r.edit, &QLineEdit::textEdited, r.bar, [bar = r.bar, edit = r.edit] {
    if (const std::optional<int> v = Number(edit); v && *v >= 0 && *v <= kMaxOptionRate) bar->setValue(*v);
  });
  return r;
}

// Builds the first page from the sheet's block and controller facts, so the sheet must have filled
// both beforehand. Controls the controller does not support are disabled rather than hidden, and
// TakeData still reads their decoded values.
CControllerOptionNewcod::CControllerOptionNewcod(CControllerOptionsSheet &sheet, CClientApp &app)
    : sheet_(sheet), app_(app) {
  setObjectName("CControllerOptionNewcod");
  const OptionsController &c = sheet.Controller();
  const OptionsMainFields f = DecodeMainFields(sheet.ReadBlock(), c);
  auto *grid = new QGridLayout(this);

  auto *rebuild = new QGroupBox("Rebuild", this);
  auto *rebuild_grid = new QGridLayout(rebuild);
  auto_rebuild_ = Named(new QCheckBox("Enable Automatic Rebuild Management", rebuild), 28);
  auto_rebuild_->setChecked(f.auto_rebuild);
  rebuild_ = AddRate(1654, 11, f.rebuild_rate);
  rebuild_grid->addWidget(auto_rebuild_, 0, 0, 1, 3);
  rebuild_grid->addWidget(new QLabel("Rate:", rebuild), 1, 0);
  rebuild_grid->addWidget(rebuild_.edit, 1, 1);
  rebuild_grid->addWidget(rebuild_.bar, 1, 2);
  grid->addWidget(rebuild, 0, 0);

  auto *bgi = new QGroupBox("Background Initialization", this);
  auto *bgi_grid = new QGridLayout(bgi);
  background_init_ = Named(new QCheckBox("Enable Background Initialization", bgi), 614);
  background_init_->setChecked(f.background_init);
  bgi_ = AddRate(1655, 12, f.bgi_rate);
  bgi_grid->addWidget(background_init_, 0, 0, 1, 3);
  bgi_grid->addWidget(new QLabel("Rate:", bgi), 1, 0);
  bgi_grid->addWidget(bgi_.edit, 1, 1);
  bgi_grid->addWidget(bgi_.bar, 1, 2);
  zova_ = AddRate(1657, 14, f.zova_rate);
  check_ = AddRate(1656, 13, f.check_rate);
  bgi_grid->addWidget(new QLabel("ZOVA Rate", bgi), 2, 0);
  bgi_grid->addWidget(zova_.edit, 2, 1);
  bgi_grid->addWidget(zova_.bar, 2, 2);
  bgi_grid->addWidget(new QLabel("Check Consistency Rate", bgi), 3, 0);
  bgi_grid->addWidget(check_.edit, 3, 1);
  bgi_grid->addWidget(check_.bar, 3, 2);
  grid->addWidget(bgi, 1, 0);
  // Without the newer_than_609 fact these three rates are shown but locked. The rebuild rate stays
  // editable in both cases.
  if (!c.newer_than_609)
    for (Rate *r : {&bgi_, &zova_, &check_}) {
      r->edit->setEnabled(false);
      r->bar->setEnabled(false);
    }

  auto *cache = new QGroupBox("Cache Line Size (KB)", this);
  auto *cache_grid = new QGridLayout(cache);
  cache_line_ = Named(new QComboBox(cache), 2530);
  cache_line_->addItems({"8", "64"});
  // Index 0 stands for 8 KB and index 1 for 64 KB; TakeData and OnCacheLineChosen depend on this
  // order of the two items.
  cache_line_->setCurrentIndex(f.cache_line_64 ? 1 : 0);
  cache_line_->setEnabled(c.cache_line_choice);
  active_ = new QLabel(cache);
  cache_grid->addWidget(new QLabel("User Selected:", cache), 0, 0);
  cache_grid->addWidget(cache_line_, 0, 1);
  cache_grid->addWidget(new QLabel("Active:", cache), 1, 0);
  cache_grid->addWidget(active_, 1, 1);
  grid->addWidget(cache, 0, 1);
  // The activated signal comes from a user's choice and not from setCurrentIndex, so filling the
  // page with a stored 64 KB does not raise the notice.
  QObject::connect(cache_line_, &QComboBox::activated, this, [this](int i) { OnCacheLineChosen(i); });

  auto *spin = new QGroupBox("Disk Spin-up", this);
  auto *spin_grid = new QGridLayout(spin);
  devices_per_spin_ = Named(new QComboBox(spin), 1690);
  for (int i = 1; i <= 8; ++i) devices_per_spin_->addItem(QString::number(i));
  // The combo holds 1 to 8, so a count sits one place below its number: 3 is index 2. The clamp
  // keeps the index valid, which makes a stored 0 show as 1 and a stored 12 show as 8.
  devices_per_spin_->setCurrentIndex(std::clamp(f.devices_per_spin - 1, 0, 7));
  spin_delay_ = Named(new QLineEdit(QString::number(f.spin_delay), spin), 567);
  spin_grid->addWidget(new QLabel("Disk Spin-up:", spin), 0, 0);
  spin_grid->addWidget(new QLabel("On Command", spin), 0, 1);
  spin_grid->addWidget(new QLabel("Devices per Spins:", spin), 1, 0);
  spin_grid->addWidget(devices_per_spin_, 1, 1);
  spin_grid->addWidget(new QLabel("Delay Between Spins:", spin), 2, 0);
  spin_grid->addWidget(spin_delay_, 2, 1);
  spin_grid->addWidget(new QLabel("Initial Delay:", spin), 3, 0);
  spin_grid->addWidget(new QLabel("5 Seconds", spin), 3, 1);
  grid->addWidget(spin, 1, 1);

  auto *other = new QGroupBox("Cluster and Drive Sizing", this);
  auto *other_grid = new QGridLayout(other);
  clustering_ = Named(new QCheckBox("Enable Clustering", other), 2305);
  clustering_->setChecked(f.clustering);
  host_id_ = Named(new QComboBox(other), 2152);
  // Ids of drives on any channel are not offered (the block's own always is).
  CServerConnection &link = app.Link();
  const ControllerViewApi *view = app.ControllerView();
  // Without a controller view there is no editor to ask, and all sixteen ids are offered.
  const CConfigEditor *editor = view ? const_cast<ControllerViewApi *>(view)->Workspace().displayed : nullptr;
  // A channel count of zero is treated as one, so channel 0 is still searched for devices.
  const uint32_t channels = link.m_ChannelCount ? link.m_ChannelCount : 1;
  for (int j = 0; j < 16; ++j) {
    // The search is skipped for the block's own id and when a channel has more than 16 targets; in
    // both cases the id counts as free.
    bool taken = false;
    if (editor && link.m_TargetsPerChannel <= 16 && j != f.host_id)
      for (uint32_t ch = 0; ch < channels && !taken; ++ch) {
        const int32_t state = editor->FindPhysicalDevice(int(ch), j).state;
        // One device on one channel is enough to take the id. States kDriveNone and 16 do not
        // count as a device here.
        taken = state != kDriveNone && state != 16;
      }
    if (!taken) host_id_->addItem(QString::number(j), j);
  }
  // Leaving out taken ids shifts the positions: with 0 and 1 taken, index 0 holds id 2. The id is
  // therefore kept as item data and looked up by it. A host id that is not in the list gives -1,
  // which max turns into the first entry.
  host_id_->setCurrentIndex(std::max(0, host_id_->findData(f.host_id)));
  host_id_->setEnabled(f.clustering);
  auto_sizing_ = Named(new QCheckBox("Enable Auto Drive Sizing", other), 607);
  auto_sizing_->setChecked(f.auto_sizing);
  other_grid->addWidget(clustering_, 0, 0, 1, 2);
  other_grid->addWidget(new QLabel("Controller Host ID:", other), 1, 0);
  other_grid->addWidget(host_id_, 1, 1);
  other_grid->addWidget(auto_sizing_, 2, 0, 1, 2);
  grid->addWidget(other, 2, 0, 1, 2);
  QObject::connect(clustering_, &QCheckBox::clicked, this, [this] { OnClusteringClicked(); });

  // The active cache-line size from the controller's information.
  if (c.cache_line_choice && link.GetControllerInfo() == 0)
    active_->setText(QString::number(
        CServerConnection::DecodeSizeCode(link.m_Buffer[proto::kNcmdData + kInfoCacheLineCode])));
  InstallDialogHelp(this, kMainHelp);
}

// Turning clustering off greys out the host id but keeps its selection, which TakeData goes on
// reading.
void CControllerOptionNewcod::OnClusteringClicked() { host_id_->setEnabled(clustering_->isChecked()); }

// Shows a notice when 64 KB (index 1) is picked. The choice stands whatever happens to the box,
// and without an interaction object nothing is shown.
void CControllerOptionNewcod::OnCacheLineChosen(int index) {
  if (index != 1 || !app_.m_Interaction) return;
  plat::BoxRequest box;
  box.text = kCacheLineNotice;
  box.caption = "Notice";
  box.icon = plat::BoxIcon::Information;
  app_.m_Interaction->ShowBox(box);
}

// Checks the five number edits first and stops at the first bad one, with a box and the focus on
// that edit. By then f may be partly filled, so a caller must not encode it after false.
bool CControllerOptionNewcod::TakeData(OptionsMainFields &f) {
  // Each row ties an edit to its target field and upper limit. The limit also selects the message,
  // so a new row with limit 255 would get the delay text. For example, 300 as spin delay exceeds
  // 255 and shows kDelayRange, while "abc" shows kNotANumber.
  for (const auto &[edit, target, limit] :
       {std::tuple{rebuild_.edit, &f.rebuild_rate, kMaxOptionRate}, std::tuple{bgi_.edit, &f.bgi_rate, kMaxOptionRate},
        std::tuple{zova_.edit, &f.zova_rate, kMaxOptionRate}, std::tuple{check_.edit, &f.check_rate, kMaxOptionRate},
        std::tuple{spin_delay_, &f.spin_delay, 255}}) {
    const std::optional<int> v = Number(edit);
    if (!v || *v < 0 || *v > limit) {
      app_.ShowBox(!v ? kNotANumber : limit == 255 ? kDelayRange : kRateRange, plat::BoxIcon::Warning);
      edit->setFocus();
      return false;
    }
    *target = *v;
  }
  f.auto_rebuild = auto_rebuild_->isChecked();
  f.background_init = background_init_->isChecked();
  f.auto_sizing = auto_sizing_->isChecked();
  f.clustering = clustering_->isChecked();
  f.cache_line_64 = cache_line_->currentIndex() == 1;
  // Reverses the shift made in the constructor: index 2 becomes 3 devices.
  f.devices_per_spin = devices_per_spin_->currentIndex() + 1;
  f.host_id = host_id_->currentData().toInt();
  // A last check over the complete set of fields; a failure here returns false without a box from
  // this method.
  return MainFieldsInRange(f);
}

// ---- Page 2 ----

CControllerOptionsAdvanced::CControllerOptionsAdvanced(CControllerOptionsSheet &sheet, CClientApp &app)
    : sheet_(sheet) {
  setObjectName("CControllerOptionsAdvanced");
  const OptionsAdvancedFields f = DecodeAdvancedFields(sheet.ReadBlock());
  // The buttons can show one channel at a time, so speeds_ holds the working copy of all four
  // stored speeds while the page is open.
  speeds_ = f.speeds;
  fibre_ = sheet.Controller().fibre;
  auto *layout = new QVBoxLayout(this);

  auto *offline = new QGroupBox("Temporarily  Offline RAID Array", this);
  auto *offline_layout = new QVBoxLayout(offline);
  temp_offline_ = Named(new QCheckBox("Enable", offline), 2535);
  temp_offline_->setChecked(f.temp_offline);
  offline_layout->addWidget(temp_offline_);
  layout->addWidget(offline);

  auto *smart = new QGroupBox("Device Health Monitoring (S.M.A.R.T/I.E.C)", this);
  auto *smart_grid = new QGridLayout(smart);
  polling_ = Named(new QCheckBox("Enable Polling", smart), 607);
  polling_->setChecked(f.polling);
  interval_ = Named(new QLineEdit(QString::number(f.polling_interval), smart), 2537);
  // Set by hand because the toggled signal is connected further down, after the check box already
  // has its first state.
  interval_->setEnabled(f.polling);
  smart_grid->addWidget(polling_, 0, 0, 1, 2);
  smart_grid->addWidget(new QLabel("Polling Interval:", smart), 1, 0);
  smart_grid->addWidget(interval_, 1, 1);
  layout->addWidget(smart);
  QObject::connect(polling_, &QCheckBox::toggled, interval_, &QLineEdit::setEnabled);

  auto *patrol = new QGroupBox("Patrol Read", this);
  auto *patrol_grid = new QGridLayout(patrol);
  patrol_auto_ = Named(new QCheckBox("Start Automatically on Start Up", patrol), 769);
  patrol_auto_->setChecked(f.patrol_auto);
  patrol_hours_ = Named(new QLineEdit(QString::number(f.patrol_hours), patrol), 2536);
  patrol_grid->addWidget(patrol_auto_, 0, 0, 1, 2);
  patrol_grid->addWidget(new QLabel("Delay between Iterations:", patrol), 1, 0);
  patrol_grid->addWidget(patrol_hours_, 1, 1);
  layout->addWidget(patrol);

  auto *speed = new QGroupBox("Fibre Channel Speed", this);
  auto *speed_grid = new QGridLayout(speed);
  channel_ = Named(new QComboBox(speed), 376);
  const uint32_t channels = app.Link().m_ChannelCount;
  for (uint32_t ch = 0; ch < channels; ++ch) channel_->addItem(QString::number(ch));
  speed_[0] = Named(new QRadioButton("Auto", speed), 35);
  speed_[1] = Named(new QRadioButton("1 Gb/sec", speed), 2567);
  speed_[2] = Named(new QRadioButton("2 Gb/sec", speed), 2568);
  speed_grid->addWidget(new QLabel("Channel:", speed), 0, 0);
  speed_grid->addWidget(channel_, 0, 1);
  // The button's index is also the speed code kept in speeds_. The three share one parent, so
  // checking one clears the others.
  for (int i = 0; i < 3; ++i) {
    speed_grid->addWidget(speed_[i], 1, i);
    speed_[i]->setEnabled(fibre_);
  }
  channel_->setEnabled(fibre_);
  layout->addWidget(speed);
  layout->addStretch(1);
  // shown_channel_ starts at 0, so the buttons have to start with the first speed to match it.
  ShowSpeed(speeds_[0]);
  // Connected only after the combo is filled. The first addItem changes the current index, and the
  // handler would then use radio buttons that have not been created yet.
  QObject::connect(channel_, &QComboBox::currentIndexChanged, this, [this](int i) { OnChannelChange(i); });
  InstallDialogHelp(this, kAdvancedHelp);
}

// The limit of 2 keeps the index inside the three buttons; a larger code lights the last one.
void CControllerOptionsAdvanced::ShowSpeed(uint8_t speed) { speed_[std::min<uint8_t>(speed, 2)]->setChecked(true); }

// Falls back to 0, the "Auto" button, when none is checked.
uint8_t CControllerOptionsAdvanced::ShownSpeed() const {
  for (uint8_t i = 0; i < 3; ++i)
    if (speed_[i]->isChecked()) return i;
  return 0;
}

// Saves the buttons into the channel being left before loading those of the new one; the other
// order would lose the user's edit. Going from channel 1 to 2 writes speeds_[1] and then shows
// speeds_[2]. Channel 5 uses slot 0. The index argument is ignored because the item text carries
// the channel number.
void CControllerOptionsAdvanced::OnChannelChange(int) {
  // Channels above 3 share the first channel's speed.
  speeds_[size_t(shown_channel_ > 3 ? 0 : shown_channel_)] = ShownSpeed();
  shown_channel_ = channel_->currentText().toInt();
  ShowSpeed(speeds_[size_t(shown_channel_ > 3 ? 0 : shown_channel_)]);
}

bool CControllerOptionsAdvanced::TakeData(OptionsAdvancedFields &f) {
  const std::optional<int> interval = Number(interval_), hours = Number(patrol_hours_);
  // Returns before f is touched and shows no message. The range of both numbers is left to
  // CheckAdvancedFields in Apply.
  if (!interval || !hours) return false;
  f.temp_offline = temp_offline_->isChecked();
  f.patrol_auto = patrol_auto_->isChecked();
  f.polling = polling_->isChecked();
  f.polling_interval = *interval;
  f.patrol_hours = *hours;
  // OnChannelChange saves a channel only when it is left, so the one still on display has to be
  // stored here or its last change would be missing.
  speeds_[size_t(shown_channel_ > 3 ? 0 : shown_channel_)] = ShownSpeed();
  f.speeds = speeds_;
  return true;
}

// ---- The sheet ----

CControllerOptionsSheet::CControllerOptionsSheet(QWidget *parent, CClientApp &app) : QDialog(parent), app_(app) {
  setObjectName("CControllerOptionsSheet");
  setWindowTitle("Controller Options");
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  CServerConnection &link = app.Link();
  // These three facts must be set before the pages are created, because the page constructors read
  // them through Controller().
  controller_.cache_line_choice = (link.m_CapabilityFlags & kCapabilityCacheLine) != 0;
  controller_.newer_than_609 = link.m_NewerThan609 != 0;
  controller_.fibre = CurrentTypeCode(app) == kFibreTypeCode;
  // On failure the constructor returns with main_ still null. HasPages then reports false and
  // RunControllerOptionsSheet does not open the sheet.
  if (link.GetControllerParameter(app.m_CurrentController) != 0) {
    app.ShowBox(kBlockUnreadable, plat::BoxIcon::Error);
    return;
  }
  // The block has to be copied out at once: the first page may call GetControllerInfo, whose reply
  // is read from the same part of the buffer.
  std::copy_n(&link.m_Buffer[proto::kNcmdData], kControllerParamBlockSize, read_.begin());
  tabs_ = new QTabWidget(this);
  main_ = new CControllerOptionNewcod(*this, app);
  tabs_->addTab(main_, "Controller Options");
  // Without this bit advanced_ stays null, which Apply checks before using the page.
  if (link.m_CapabilityFlags & kCapabilityAdvanced) {
    advanced_ = new CControllerOptionsAdvanced(*this, app);
    tabs_->addTab(advanced_, "Advanced");
  }
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The names match ids 1 and 2 in the first page's help table.
  buttons->button(QDialogButtonBox::Ok)->setObjectName("idc1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("idc2");
  // accept is virtual, so this connection reaches the override below and OK goes through Apply
  // first.
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  applied_ = false;
}

bool CControllerOptionsSheet::Apply() {
  // The flag stops a second call from asking and sending again; the paths for No and for a refused
  // lock clear it.
  if (applied_) return true;
  applied_ = true;
  // Starting from the block as read keeps the bytes that no field covers, and lets a plain
  // comparison tell whether something changed.
  ControllerParamBlock edited = read_;
  OptionsMainFields main;
  // A page's fields reach the block only after its TakeData returned true; the advanced ones must
  // also pass CheckAdvancedFields.
  if (main_ && main_->TakeData(main)) EncodeMainFields(main, controller_, edited);
  OptionsAdvancedFields advanced;
  if (advanced_ && advanced_->TakeData(advanced)) {
    if (const std::optional<std::string> refused = CheckAdvancedFields(advanced))
      app_.ShowBox(*refused, plat::BoxIcon::Warning);
    else
      EncodeAdvancedFields(advanced, controller_, edited);
  }
  // An unchanged block needs no question, no lock and no write.
  if (edited == read_) return true;
  // A refusal leaves the flag clear: the next OK asks again.
  plat::BoxRequest question;
  question.text = kChangeSettingsQuestion;
  question.caption = GetBrandValues().product_title;
  question.buttons = plat::BoxButtons::YesNo;
  question.icon = plat::BoxIcon::Question;
  question.default_button = 1; // No
  // Without an interaction object nobody can agree, so this counts as No.
  if (!app_.m_Interaction || app_.m_Interaction->ShowBox(question) != plat::IDYES) {
    applied_ = false;
    return false;
  }
  CServerConnection &link = app_.Link();
  if (!link.LockController(1)) {
    applied_ = false;
    return false;
  }
  // Filled right before the call that sends it, with the lock already held, because the buffer is
  // shared with other link calls.
  std::copy(edited.begin(), edited.end(), &link.m_Buffer[proto::kNcmdData]);
  link.SetControllerParameter(); // a failure has shown its box; the sheet closes
  link.UnlockController(1);
  return true;
}

// Closes the sheet only when Apply allows it; otherwise it stays open with the user's entries.
void CControllerOptionsSheet::accept() {
  if (Apply()) QDialog::accept();
}

void RunControllerOptionsSheet(CClientApp &app) {
  CControllerOptionsSheet sheet(app.MainFrame(), app);
  // The constructor has already shown the error box in this case, so the command simply ends.
  if (!sheet.HasPages()) return;
  if (app.m_Interaction) app.m_Interaction->RunDialog(sheet);
  else sheet.exec();
}

} // namespace host
