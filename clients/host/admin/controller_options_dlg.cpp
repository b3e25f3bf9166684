/*
 * Builds the controller options dialog, fills it from a controller, and writes the user's changes
 * back after a confirmation. Load() decodes the parameter record into params_, and the controls
 * show one channel of it at a time. Edits to a channel return to params_ when another channel is
 * picked or when accept() runs; the global controls are gathered only in accept(). Information and
 * parameter blocks go through the dialog's own link_, while feature, background initialization and
 * cluster commands use the application's connection. Two entry functions at the end run the dialog
 * or choose another one for the controller's kind.
 */
#include "clients/host/admin/controller_options_dlg.h"
#include "clients/host/admin/controller_options_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/host/engine/config_commit.h"
#include "clients/host/link/last_error_text.h"
#include "clients/host/admin/host_adapter_options_dlg.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/shell/dialog_help.h"
#include "clients/host/shell/view_seams.h"
#include "protocol/bytes.h"

namespace host {
namespace {

// Our help contexts of dialog 302's controls (launcher/kiv2cl_help.def).
constexpr uint32_t kOptionsHelp[] = {28,   0x00020F40, 31,   0x00020F41, 41,   0x00020F42, 801, 0x00020F43,
                                     1848, 0x00020F44, 614,  0x00020F45, 1654, 0x00020F46, 11,  0x00020F46,
                                     36,   0x00020F47, 1690, 0x00020F48, 567,  0x00020F49, 2305, 0x00020F4A,
                                     2152, 0x00020F4B, 1,    0x00020F4C, 2,    0x00020F4D, 0,   0};
// One table drives the creation of the radio buttons, their click handlers, ShowChannel() and
// CheckedRate(), so a new rate needs a row here. ChannelRate::kNone has no row: it is what
// CheckedRate() returns when no button is checked.
constexpr struct {
  int id;
  const char *text;
  ChannelRate rate;
} kRateButtons[] = {{1656, "Asynchronous", ChannelRate::kAsynchronous}, {12, "5 MHz", ChannelRate::k5MHz},
                    {40, "8 MHz", ChannelRate::k8MHz},                  {66, "10 MHz", ChannelRate::k10MHz},
                    {44, "20 MHz", ChannelRate::k20MHz},                {708, "40 MHz", ChannelRate::k40MHz}};
// The controls a controller below firmware 8.59 with logical drives or I/O
// only shows.
constexpr int kBusyDisabled[] = {28, 801, 41, 31, 1848, 29, 1654, 11, 37, 38, 12, 40,
                                 66, 44,  1656, 42, 1690, 567, 1, 804, 708, 614, 2305};
// Controller type codes without read ahead.
constexpr int kNoReadAheadTypes[] = {19, 20, 21};
// Controller information (reply of request 47): the SCSI capability byte,
// the bus type code and the channel count.
constexpr size_t kInfoCapability = 16, kInfoBusType = 18, kInfoChannels = 36;
// The old command's status in its reply.
constexpr size_t kOldReplyStatus = 20;

// The object name "idc" plus the number is what the findChild lookups for labels and for the
// kBusyDisabled list rely on. A control created without Named() would be skipped by them.
template <typename W> W *Named(W *widget, int id) {
  widget->setObjectName(QString("idc%1").arg(id));
  return widget;
}

// ConfigCommit is asked only when the workspace is complete; anything less counts as no I/O. With
// no controller view a default workspace takes its place.
bool IoActive(CClientApp &app) {
  ControllerViewApi *view = app.ControllerView();
  const ControllerWorkspace w = view ? view->Workspace() : ControllerWorkspace{};
  return w.complete() && ConfigCommit(CommitFor(app, w)).IsIoActive();
}

// A whole number in 0..high from the edit's text.
bool ReadNumber(const QLineEdit *edit, int high, int &value) {
  // toInt clears the flag for empty text, stray characters and numbers too large for an int, so
  // all of these fail the same way as a value out of range. On failure the caller's value is left
  // untouched.
  bool number = false;
  const int v = edit->text().trimmed().toInt(&number);
  if (!number || v < 0 || v > high) return false;
  value = v;
  return true;
}

} // namespace

// Returns -1 when there is no global status, or when the position is negative or past the end of
// the server's list. A negative server index is read as server 0.
int CurrentTypeCode(const CClientApp &app) {
  if (!app.m_GlobalStatus) return -1;
  const auto list = app.m_GlobalStatus->GetControllers(size_t(std::max(0, app.m_CurrentServer.load())));
  const int position = app.m_CurrentControllerPosition;
  return position >= 0 && size_t(position) < list.size() ? list[size_t(position)].type_code : -1;
}

// link_ is a separate connection object made from the application's, so the block Load() reads
// into its buffer is not shared with the commands sent over app_.Link(). Load() runs last in the
// constructor, because it needs every control to exist; Loaded() therefore gives the outcome as
// soon as construction ends.
CControllerOptionsDlg::CControllerOptionsDlg(QWidget *parent, CClientApp &app)
    : QDialog(parent, Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint), app_(app),
      link_(std::make_unique<CServerConnection>(app.Link())) {
  setObjectName("CControllerOptionsDlg");
  setWindowTitle("Controller Options");
  auto *global = new QGroupBox("Global Parameters");
  auto *g = new QGridLayout(global);
  g->addWidget(Check(28, "Enable Automatic Rebuild Management"), 0, 0, 1, 3);
  g->addWidget(Check(31, "Enable Read Ahead"), 1, 0, 1, 3);
  g->addWidget(Check(41, "Enable Active Negation"), 2, 0, 1, 3);
  g->addWidget(Check(801, "Enable Storage Works"), 3, 0, 1, 3);
  g->addWidget(Check(1848, "Enable Disconnect On First Command"), 4, 0, 1, 3);
  g->addWidget(Check(614, "Enable Background Initialization"), 5, 0, 1, 3);
  // Kept for the record's bit but never laid out: the group owns it.
  QCheckBox *battery = Check(29, "Enable Battery Backup Unit");
  battery->setParent(global);
  battery->setEnabled(false);
  battery->hide();
  g->addWidget(new QLabel("Rebuild Rate:"), 6, 0);
  rebuild_edit_ = Named(new QLineEdit, 1654);
  rebuild_edit_->setMaximumWidth(48);
  g->addWidget(rebuild_edit_, 6, 1);
  rebuild_bar_ = Named(new QScrollBar(Qt::Horizontal), 11);
  rebuild_bar_->setRange(0, kMaxRebuildRate);
  rebuild_bar_->setPageStep(10);
  g->addWidget(rebuild_bar_, 6, 2);

  auto *startup = new QGroupBox("Startup Parameters");
  auto *s = new QGridLayout(startup);
  s->addWidget(new QLabel("Spin-up:"), 0, 0);
  s->addWidget(Named(new QLabel("On Command"), 1689), 0, 1);
  s->addWidget(new QLabel("Devices per spin:"), 1, 0);
  per_spin_ = Named(new QComboBox, 1690);
  // Entry n sits at index n - 1: a record value of 4 selects index 3, and accept() adds the 1
  // back. With nothing selected, accept() leaves the record's byte as it was read.
  for (int n = 1; n <= 8; ++n) per_spin_->addItem(QString::number(n));
  s->addWidget(per_spin_, 1, 1);
  s->addWidget(new QLabel("Delay between spins (seconds):"), 2, 0);
  delay_edit_ = Named(new QLineEdit, 567);
  s->addWidget(delay_edit_, 2, 1);
  s->addWidget(new QLabel("Initial delay:"), 3, 0);
  s->addWidget(Named(new QLabel("5 Seconds"), 569), 3, 1);

  auto *scsi = new QGroupBox("SCSI Parameters");
  auto *c = new QGridLayout(scsi);
  c->addWidget(new QLabel("Channel:"), 0, 0);
  channels_ = Named(new QComboBox, 36);
  c->addWidget(channels_, 0, 1);
  // Rates and widths need a button group each. Radio buttons under one parent otherwise exclude
  // each other, and picking a width would clear the rate.
  auto *rates = new QButtonGroup(this);
  int row = 1;
  for (const auto &b : kRateButtons) {
    auto *button = Named(new QRadioButton(b.text), b.id);
    rates->addButton(button);
    buttons_[b.id] = button;
    c->addWidget(button, row++, 0);
  }
  auto *widths = new QButtonGroup(this);
  for (const auto &[id, text] : {std::pair{38, "8 Bit"}, std::pair{37, "16 Bit"}}) {
    auto *button = Named(new QRadioButton(text), id);
    widths->addButton(button);
    buttons_[id] = button;
  }
  c->addWidget(buttons_[38], 1, 1);
  c->addWidget(buttons_[37], 2, 1);
  c->addWidget(Check(42, "SCSI Tag Queuing"), 3, 1);
  c->addWidget(new QLabel("Transfer rate (MB/s):"), 4, 1);
  rate_text_ = Named(new QLabel, 804);
  c->addWidget(rate_text_, 5, 1);

  cluster_group_ = Named(new QGroupBox("Clustering"), 2512);
  auto *k = new QGridLayout(cluster_group_);
  k->addWidget(Check(2305, "Enable Clustering"), 0, 0, 1, 2);
  k->addWidget(Named(new QLabel("Controller Host ID:"), 2513), 1, 0);
  host_id_ = Named(new QComboBox, 2152);
  for (int id = 0; id < 16; ++id) host_id_->addItem(QString::number(id));
  k->addWidget(host_id_, 1, 1);

  ok_ = Named(new QPushButton("OK", this), 1); // the dialog's before it becomes its default
  ok_->setDefault(true);
  auto *cancel = Named(new QPushButton("Cancel"), 2);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto *layout = new QGridLayout(this);
  layout->addWidget(global, 0, 0);
  layout->addWidget(scsi, 0, 1, 2, 1);
  layout->addWidget(startup, 1, 0);
  layout->addWidget(cluster_group_, 2, 0);
  layout->addLayout(buttons, 2, 1, Qt::AlignBottom);

  // QDialog::accept is virtual, so this connection reaches the override below with its question
  // and writes.
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(channels_, &QComboBox::activated, this, [this](int channel) { OnChannelChange(channel); });
  for (const auto &b : kRateButtons)
    connect(buttons_[b.id], &QAbstractButton::clicked, this, [this, rate = b.rate] {
      EnableOk();
      // Asynchronous on bus types 1 and 2 forces 8 bit and locks out 16 bit; on other bus types it
      // leaves the width controls alone. Any synchronous rate offers 16 bit again if the
      // capability byte allows it, but does not select it.
      if (rate == ChannelRate::kAsynchronous && (bus_type_ == 1 || bus_type_ == 2)) {
        buttons_[38]->setChecked(true);
        buttons_[37]->setEnabled(false);
      } else if (rate != ChannelRate::kAsynchronous) {
        buttons_[37]->setEnabled(WidePossible(capability_));
      }
      UpdateTransferRate();
    });
  for (int id : {37, 38})
    connect(buttons_[id], &QAbstractButton::clicked, this, [this] {
      EnableOk();
      UpdateTransferRate();
    });
  // clicked, like activated and textEdited below, comes from the user and not from setChecked,
  // setCurrentIndex or setText. Load() and ShowChannel() can therefore fill the controls without
  // enabling OK.
  for (int id : {28, 31, 41, 42, 614, 801, 1848})
    connect(buttons_[id], &QAbstractButton::clicked, this, [this] { EnableOk(); });
  connect(per_spin_, &QComboBox::activated, this, [this] { EnableOk(); });
  connect(host_id_, &QComboBox::activated, this, [this] { EnableOk(); });
  connect(buttons_[2305], &QAbstractButton::clicked, this, [this](bool on) {
    host_id_->setEnabled(on);
    findChild<QLabel *>("idc2513")->setEnabled(on);
    EnableOk();
  });
  connect(rebuild_edit_, &QLineEdit::textEdited, this, [this] { OnRebuildRateEdit(); });
  connect(delay_edit_, &QLineEdit::textEdited, this, [this] { OnDelayEdit(); });
  // valueChanged, unlike the other signals used here, also fires when code moves the bar.
  // refreshing_ filters those moves out; without it, showing the loaded rate would count as an
  // edit and a rate outside 0-50 would be overwritten.
  connect(rebuild_bar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (refreshing_) return;
    EnableOk();
    rate_edited_ = true;
    SetRebuildRate(value);
  });
  InstallDialogHelp(this, kOptionsHelp);
  Load();
}

CControllerOptionsDlg::~CControllerOptionsDlg() = default;

// Registers the box in buttons_, which is how Load() and accept() find it by id.
QCheckBox *CControllerOptionsDlg::Check(int id, const char *text) {
  auto *box = Named(new QCheckBox(text), id);
  buttons_[id] = box;
  return box;
}

// Looks up without inserting, unlike buttons_[id], which would add a null entry for an unknown id.
// The callers here dereference the result directly, so they may pass only ids the constructor has
// registered.
QAbstractButton *CControllerOptionsDlg::Control(int id) const {
  const auto at = buttons_.find(id);
  return at == buttons_.end() ? nullptr : at->second;
}

void CControllerOptionsDlg::EnableOk() const { ok_->setEnabled(true); }

void CControllerOptionsDlg::Load() {
  const uint8_t controller = app_.m_CurrentController;
  CServerConnection &current = app_.Link();
  // The reply lies in link_'s buffer, which the parameter block read below fills again. The three
  // values needed later are therefore copied out before that second request.
  if (link_->GetControllerInfoNew(controller) != 0) {
    app_.ShowBox(LastErrorText(*link_), plat::BoxIcon::None);
    return;
  }
  capability_ = link_->m_Buffer[kInfoCapability];
  bus_type_ = link_->m_Buffer[kInfoBusType];
  // Capped at the number of channels the record holds, so that no channel offered in the combo
  // indexes past params_.
  channel_count_ = std::min<int>(link_->m_Buffer[kInfoChannels], kOldParamChannels);
  // A refused command is as unreadable as a missing reply.
  if (link_->ReadControllerParameterBlock(controller) != 0 ||
      proto::get_u16le(&link_->m_Buffer[kOldReplyStatus]) != 0) {
    app_.ShowBox(LastErrorText(*link_), plat::BoxIcon::None);
    return;
  }
  params_ = OldControllerParams::Decode(
      std::span<const uint8_t, kOldParamSize>(&link_->m_Buffer[kOldParamAt], kOldParamSize));
  // Set once both required reads have succeeded. The feature and cluster commands that follow are
  // optional: trouble there disables controls but does not keep the dialog from opening.
  loaded_ = true;

  // Zeroed first, so if the command fills nothing in, both feature bits read as absent.
  std::array<uint8_t, kFeatureBlockSize> features{};
  current.SendQrcCmd(kOpFeatures, controller, 0, 0, 0, 0, features);
  background_init_ = (features[kFeatureByte] & kFeatureBackgroundInit) != 0;
  if (background_init_) {
    // The 0 sent here is the same argument accept() sends for a checked box, and the result gives
    // the state to show. When that result is 0 the command is repeated with 1, the argument for an
    // unchecked box.
    const int on = current.SendQrcCmd(kOpBackgroundInit, controller, kBackgroundInitParameter, 0, 0, 0, {});
    buttons_[614]->setChecked(on != 0);
    if (on == 0) current.SendQrcCmd(kOpBackgroundInit, controller, kBackgroundInitParameter, 1, 0, 0, {});
  } else {
    buttons_[614]->setEnabled(false);
  }
  QLabel *host_label = findChild<QLabel *>("idc2513");
  if (features[kFeatureByte] & kFeatureClustering) {
    cluster_group_->setEnabled(true);
    std::array<uint8_t, kClusterSettingsSize> cluster{};
    if (current.SendQrcCmd(kOpCluster, controller, 0, 0, 0, 0, cluster) != 0) {
      app_.ShowBox(kNoClusterSettings, plat::BoxIcon::None);
      for (QWidget *w : {static_cast<QWidget *>(buttons_[2305]), static_cast<QWidget *>(host_id_),
                         static_cast<QWidget *>(host_label)})
        w->setEnabled(false);
    } else {
      const ClusterSettings settings = ClusterSettings::Decode(cluster);
      // Kept beside the combo, which lists only 0-15. An id of 20 leaves the combo without a
      // selection, and accept() then sends 20 back.
      read_host_id_ = settings.host_id;
      host_id_->setCurrentIndex(settings.host_id < 16 ? int(settings.host_id) : -1);
      buttons_[2305]->setChecked(settings.enabled);
      host_id_->setEnabled(settings.enabled);
      host_label->setEnabled(settings.enabled);
    }
  } else {
    cluster_group_->setEnabled(false);
  }

  for (int ch = 0; ch < channel_count_; ++ch) channels_->addItem(QString::number(ch));
  channel_ = 0;
  channels_->setCurrentIndex(0);
  ShowChannel(0);

  // The rate is kept unclamped while SetRebuildRate() shows it clamped: a record holding 80
  // displays 50. As long as rate_edited_ stays false, accept() leaves the 80 in the record.
  kept_rebuild_rate_ = params_.RebuildRate();
  SetRebuildRate(kept_rebuild_rate_);
  buttons_[28]->setChecked(params_.AutomaticRebuild());
  buttons_[29]->setChecked(params_.BatteryBackup());
  buttons_[31]->setChecked(params_.ReadAhead());
  buttons_[41]->setChecked(params_.ActiveNegation());
  buttons_[801]->setChecked(params_.StorageWorks());
  buttons_[1848]->setChecked(params_.DisconnectOnFirstCommand());
  kept_delay_ = delay_ = params_.SpinDelay();
  delay_edit_->setText(QString::number(delay_));
  per_spin_->setCurrentIndex(params_.DevicesPerSpin() - 1); // outside 1-8: none

  // IoActive() is consulted only when there are no logical drives. Firmware number 858 with one
  // logical drive disables the listed controls, while 859 does not. The lookup goes by object name
  // because the list also holds edits, combos and a label that are not in buttons_.
  if (int(current.m_FirmwareNumber) < kFirmwareOptionsWhileBusy && (current.m_LogicalDriveCount > 0 || IoActive(app_)))
    for (int id : kBusyDisabled)
      if (QWidget *w = findChild<QWidget *>(QString("idc%1").arg(id))) w->setEnabled(false);
  // An unknown type, -1, matches none of the listed codes and leaves the box usable. A disabled
  // box still holds the record's bit, which accept() writes back unchanged.
  const int type = CurrentTypeCode(app_);
  if (std::find(std::begin(kNoReadAheadTypes), std::end(kNoReadAheadTypes), type) != std::end(kNoReadAheadTypes))
    buttons_[31]->setEnabled(false);
  // Must come after the filling above. OK stays disabled until a handler calls EnableOk(); merely
  // looking at another channel does not do so.
  ok_->setEnabled(false);
}

void CControllerOptionsDlg::ShowChannel(int channel) {
  // The host:: prefix is required, because inside the class the plain name finds this member
  // function instead of the free function that works out the control states.
  const ChannelShown s = host::ShowChannel(params_.Channel(channel), capability_, bus_type_);
  for (const auto &b : kRateButtons) {
    QAbstractButton *button = buttons_[b.id];
    // An exclusive group refuses to uncheck its checked button. Lifting exclusivity lets the
    // previous channel's rate be cleared even when the new channel matches no button.
    button->group()->setExclusive(false);
    button->setChecked(b.rate == s.rate);
    button->group()->setExclusive(true);
  }
  buttons_[37]->setEnabled(s.wide_enabled);
  buttons_[44]->setEnabled(s.rate20_enabled);
  buttons_[708]->setEnabled(s.rate40_enabled);
  (s.narrow ? buttons_[38] : buttons_[37])->setChecked(true);
  buttons_[42]->setChecked(s.tagged);
  UpdateTransferRate();
}

ChannelRate CControllerOptionsDlg::CheckedRate() const {
  for (const auto &b : kRateButtons)
    if (Control(b.id)->isChecked()) return b.rate;
  return ChannelRate::kNone;
}

// Overwrites the channel's entry in params_ from the controls. It must be called while they still
// show that channel, otherwise one channel's settings land in another.
void CControllerOptionsDlg::StoreChannel(int channel) {
  params_.SetChannel(channel, host::StoreChannel(CheckedRate(), Control(38)->isChecked(), Control(42)->isChecked()));
}

void CControllerOptionsDlg::UpdateTransferRate() {
  // Computed from the buttons and not from params_, so the figure follows a click before anything
  // is stored.
  rate_text_->setText(QString::number(TransferRateMBs(CheckedRate(), Control(38)->isChecked())));
}

void CControllerOptionsDlg::OnChannelChange(int channel) {
  // An index outside the controller's channels is ignored before anything is stored, which also
  // covers a combo without a selection (-1).
  if (channel < 0 || channel >= channel_count_) return;
  // The order matters: the controls still describe the old channel_ here, and ShowChannel() below
  // replaces their contents. Storing later would lose the edits made to the channel being left.
  StoreChannel(channel_);
  channel_ = channel;
  // Keeps the combo in step when the method is called directly; it does not emit activated, so the
  // handler is not entered again.
  channels_->setCurrentIndex(channel);
  ShowChannel(channel);
}

void CControllerOptionsDlg::SetRebuildRate(int rate) {
  rebuild_rate_ = std::clamp(rate, 0, kMaxRebuildRate);
  // Setting the bar emits valueChanged synchronously, so the flag has to cover the call and be
  // cleared after it.
  refreshing_ = true;
  rebuild_bar_->setValue(rebuild_rate_);
  if (rebuild_edit_->text() != QString::number(rebuild_rate_)) rebuild_edit_->setText(QString::number(rebuild_rate_));
  refreshing_ = false;
}

// Runs on each keystroke. Typing 5 and then 0 gives 5 and 50; a further 0 makes 500, which is
// rejected, and the rate from Load() is put back. Clearing the field is rejected in the same way.
// Accepted text is not rewritten, so the cursor stays where the user is typing.
void CControllerOptionsDlg::OnRebuildRateEdit() {
  int rate = 0;
  if (ReadNumber(rebuild_edit_, kMaxRebuildRate, rate)) {
    EnableOk();
    rate_edited_ = true;
    rebuild_rate_ = rate;
    refreshing_ = true;
    rebuild_bar_->setValue(rate);
    refreshing_ = false;
    return;
  }
  SetRebuildRate(kept_rebuild_rate_);
}

// Follows the same pattern with a limit of 255, so the delay fits the single byte accept() stores
// it in. Rejected text brings back the delay that was loaded.
void CControllerOptionsDlg::OnDelayEdit() {
  int delay = 0;
  if (ReadNumber(delay_edit_, kMaxSpinDelayOld, delay)) {
    EnableOk();
    delay_ = delay;
    return;
  }
  delay_ = kept_delay_;
  delay_edit_->setText(QString::number(delay_));
}

void CControllerOptionsDlg::accept() {
  plat::BoxRequest question;
  question.text = kChangeSettingsQuestion;
  question.buttons = plat::BoxButtons::YesNo;
  question.default_button = 1;
  // Any answer but Yes, or no interaction to ask through, returns before a command is sent and
  // leaves the dialog open with its edits.
  if (!app_.m_Interaction || app_.m_Interaction->ShowBox(question) != plat::IDYES) return;
  const uint8_t controller = app_.m_CurrentController;
  CServerConnection &current = app_.Link();
  // The argument is inverted: 0 goes out for a checked box and 1 for an unchecked one. Nothing is
  // sent when the feature bit was clear in Load().
  if (background_init_)
    current.SendQrcCmd(kOpBackgroundInit, controller, kBackgroundInitParameter, buttons_[614]->isChecked() ? 0 : 1, 0,
                       0, {});
  // Channels visited earlier were stored by OnChannelChange(); the one on display has not been,
  // and must be added before the record is encoded.
  StoreChannel(channel_);
  if (rate_edited_) params_.bytes[8] = uint8_t(rebuild_rate_);
  params_.SetBit(1, 2, buttons_[1848]->isChecked());
  params_.SetAutomaticRebuild(buttons_[28]->isChecked());
  params_.SetBit(1, 0, buttons_[801]->isChecked());
  params_.SetBit(0, 0, buttons_[29]->isChecked());
  params_.SetBit(7, 0, buttons_[31]->isChecked());
  params_.SetBit(0, 1, buttons_[41]->isChecked());
  params_.bytes[20] = 2; // spin-up on command
  params_.bytes[23] = 5; // initial delay in seconds
  params_.bytes[22] = uint8_t(delay_);
  if (per_spin_->currentIndex() >= 0) params_.bytes[21] = uint8_t(per_spin_->currentIndex() + 1);
  // Goes to the offset Load() decoded from, in the same connection's buffer, and has to precede
  // the write below.
  params_.Encode(std::span<uint8_t, kOldParamSize>(&link_->m_Buffer[kOldParamAt], kOldParamSize));
  if (link_->WriteControllerParameterBlock(controller) != 0)
    app_.ShowBox(LastErrorText(*link_), plat::BoxIcon::None);
  ScanSysDevsWithWaitCursor(app_);
  // Load() disables the group when the controller lacks the clustering bit, so such a controller
  // is sent no cluster command.
  if (cluster_group_->isEnabled()) {
    ClusterSettings settings;
    settings.enabled = buttons_[2305]->isChecked();
    settings.host_id = host_id_->currentIndex() >= 0 ? uint32_t(host_id_->currentIndex()) : read_host_id_;
    std::array<uint8_t, kClusterSettingsSize> cluster{};
    settings.Encode(cluster);
    if (current.SendQrcCmd(kOpCluster, controller, 1, 0, 0, 0, cluster) != 0)
      app_.ShowBox(kClusterNotSet, plat::BoxIcon::None);
  }
  // Reached whether or not the writes above succeeded: their errors are shown in boxes and the
  // dialog still closes.
  QDialog::accept();
}

void RunControllerOptions(CClientApp &app) {
  // Checked before construction, because the constructor already talks to the controller and the
  // dialog could not be run afterwards.
  if (!app.m_Interaction) return;
  CControllerOptionsDlg dialog(app.m_ControllerViewWnd, app);
  if (dialog.Loaded()) app.m_Interaction->RunDialog(dialog);
}

void OpenControllerOptions(CClientApp &app, bool new_interface, bool array_controller) {
  // A plain host adapter never gets an array controller's parameter writes,
  // whatever its interface flag says.
  if (!array_controller)
    RunHostAdapterOptions(app, CurrentTypeCode(app));
  else if (new_interface)
    RunControllerOptionsSheet(app);
  else
    RunControllerOptions(app);
}

} // namespace host
