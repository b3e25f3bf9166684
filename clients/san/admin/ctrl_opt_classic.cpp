// CControllerOptionsDlg (302): the classic Controller Options dialog.
#include "clients/san/admin/ctrl_opt_classic.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "clients/common/link/link_texts.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

// Runs the dialog from the opening read of the old record to the write on OK. The constructor
// reads the controller information and the record and builds no controls when either read fails,
// so callers test Loaded() first. Edits gather in values_, while as_read_ keeps the opening bytes
// as the fallback for rejected input. The radios hold the settings of the shown channel, so
// StoreChannel must run before channel_ changes and before the record is written. OnOK asks,
// collects the remaining controls, rewrites a freshly read record, rescans and closes.
constexpr uint32_t kClassicHelp[] = {614, 0x2183A, 36,  0x2183B, 37,  0x2183C, 38,  0x2183C, 708,  0x2183D,
                                     804, 0x2183E, 1654, 0x2183F, 11, 0x2183F, 28,  0x21840, 31,  0x21841,
                                     41,  0x21842, 1848, 0x21843, 1689, 0x21844, 1690, 0x21845, 567, 0x21846,
                                     569, 0x21847, 808, 0x21848, 830, 0x21849, 1,   0x2184A, 2,   0x2184B,
                                     0,   0};
// The index in this table is the radio number that SpeedRadio returns, and kSpeedObjects runs
// parallel to it.
constexpr const char *kSpeedNames[] = {"Asynchronous", "5 MHz", "8 MHz", "10 MHz", "20 MHz", "40 MHz"};
constexpr const char *kSpeedObjects[] = {"speedAsync", "speed5", "speed8", "speed10", "speed20", "idc708"};
constexpr int kBackgroundFloor = 1565;
constexpr size_t kInfoData = 16; // request 47's data behind the header

bool FortyMegahertz(int t) { return t == 101 || t == 102 || t == 104 || t == 105; }

} // namespace

CControllerOptionsDlg::CControllerOptionsDlg(QWidget *parent, CClientApp &app)
    : QDialog(parent), app_(app), link_(std::make_unique<CServerConnection>(app.Connection())) {
  setObjectName("CControllerOptionsDlg");
  setWindowTitle("Controller Options");
  if (app.m_pFrame) type_code_ = app.m_pFrame->GetCurrentControllerType();
  const uint8_t controller = app.m_nController.load();
  int channels = 0;
  // Both reads must succeed before loaded_ turns true. The channel count is byte 20 of the
  // information, so buffer byte 36, cut to at most 6: a reported 8 gives six entries.
  if (link_->GetControllerInfoNew(controller) == 0) {
    wide_byte_ = link_->m_Buffer[kInfoData];
    channels = std::min<int>(link_->m_Buffer[kInfoData + 20], 6);
    loaded_ = ReadOldRecord(*link_, as_read_) == 0;
  }
  // The widget pointers are still null after this return, so the dialog must not be run;
  // RunClassicControllerOptions checks Loaded() for that.
  if (!loaded_) {
    app.ShowBox(common::texts::kConnectError, plat::BoxIcon::Error);
    return;
  }
  values_ = ReadClassic(as_read_);
  const OldControllerParams &r = as_read_;

  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  auto *scsi = new QGroupBox("SCSI Transfer", this);
  auto *scsi_layout = new QGridLayout(scsi);
  channel_combo_ = Combo(scsi, 36, {});
  for (int i = 0; i < channels; ++i) channel_combo_->addItem(QString::number(i));
  scsi_layout->addWidget(new QLabel("Channel:", scsi), 0, 0);
  scsi_layout->addWidget(channel_combo_, 0, 1);
  wide_ = Radio(scsi, 37, "16 Bit");
  narrow_ = Radio(scsi, 38, "8 Bit");
  scsi_layout->addWidget(wide_, 1, 0);
  scsi_layout->addWidget(narrow_, 1, 1);
  for (size_t i = 0; i < speeds_.size(); ++i) {
    speeds_[i] = new QRadioButton(kSpeedNames[i], scsi);
    speeds_[i]->setObjectName(kSpeedObjects[i]);
    // Width and speed radios share the parent scsi, and Qt's automatic exclusion would treat them
    // as one group. Turning it off also lets ShowChannel leave the speeds all unchecked.
    speeds_[i]->setAutoExclusive(false);
    scsi_layout->addWidget(speeds_[i], 2 + int(i / 2), int(i % 2));
    connect(speeds_[i], &QRadioButton::clicked, this, [this, i] {
      // Without automatic exclusion a click on a checked radio unchecks it, so the loop sets the
      // clicked one again and clears the rest.
      for (size_t k = 0; k < speeds_.size(); ++k) speeds_[k]->setChecked(k == i);
      // A synchronous speed offers 16 bits only on a wide controller.
      if (i > 0) wide_->setEnabled((wide_byte_ & 0x03) != 0);
      UpdateRate();
      Touched();
    });
  }
  auto *rate_row = new QHBoxLayout;
  rate_ = Named(new QLabel(scsi), 804);
  rate_row->addWidget(new QLabel("Transfer Speed:", scsi));
  rate_row->addWidget(rate_);
  rate_row->addWidget(new QLabel("MB/s", scsi));
  scsi_layout->addLayout(rate_row, 5, 0, 1, 2);
  connect(wide_, &QRadioButton::clicked, this, [this] {
    wide_->setChecked(true);
    narrow_->setChecked(false);
    UpdateRate();
    Touched();
  });
  connect(narrow_, &QRadioButton::clicked, this, [this] {
    narrow_->setChecked(true);
    wide_->setChecked(false);
    UpdateRate();
    Touched();
  });
  top->addWidget(scsi);

  auto *general = new QGroupBox("General", this);
  auto *general_layout = new QVBoxLayout(general);
  background_ = CheckBox(general, 614, "Enable Background Initialization");
  background_->setChecked(values_.background_init);
  background_->setEnabled(TheControllerDescription().FirmwareNumber >= kBackgroundFloor);
  auto_rebuild_ = CheckBox(general, 28, "Enable Automatic Rebuild Management");
  auto_rebuild_->setChecked(values_.auto_rebuild);
  // This box and the next three are local to the constructor: they are disabled or hidden, and
  // OnOK doesn't read them.
  QCheckBox *read_ahead = CheckBox(general, 31, "Enable Read Ahead");
  read_ahead->setChecked(values_.read_ahead);
  read_ahead->setEnabled(false);
  QCheckBox *negation = CheckBox(general, 41, "Enable Active Negation");
  negation->setEnabled(false);
  QCheckBox *disconnect = CheckBox(general, 1848, "Enable Disconnect On First Command");
  disconnect->setEnabled(false);
  QCheckBox *tags = CheckBox(general, 42, "SCSI Tag Queuing");
  tags->hide();
  for (QCheckBox *b : {background_, auto_rebuild_, read_ahead, negation, disconnect, tags}) general_layout->addWidget(b);
  // Enables OK without calling Touched, so the Advanced and Fibre buttons stay usable after this
  // change. The state itself is read in OnOK.
  connect(background_, &QCheckBox::clicked, this, [this] { ok_->setEnabled(true); });
  connect(auto_rebuild_, &QCheckBox::clicked, this, [this] { Touched(); });
  auto *rebuild_row = new QHBoxLayout;
  rebuild_row->addWidget(new QLabel("Rebuild Rate:", general));
  rebuild_ = new RangeEdit(general, 1654, 0, 50);
  rebuild_->SetNumber(r[8]);
  rebuild_bar_ = OptionScrollBar(general, 11, 0, 50, r[8], [this](int v) {
    rebuild_->SetNumber(v);
    values_.rebuild_rate = v;
    Touched();
  });
  rebuild_->valid = [this](int v) {
    SetBarQuietly(rebuild_bar_, v);
    values_.rebuild_rate = v;
    Touched();
  };
  // A rejected entry goes back to the rate read at opening, not to the last accepted one: read 10,
  // moved to 30, then rejected gives 10 again.
  rebuild_->invalid = [this] {
    values_.rebuild_rate = as_read_[8];
    SetBarQuietly(rebuild_bar_, as_read_[8]);
    rebuild_->SetNumber(as_read_[8]);
  };
  rebuild_row->addWidget(rebuild_);
  rebuild_row->addWidget(rebuild_bar_, 1);
  general_layout->addLayout(rebuild_row);
  top->addWidget(general);
  layout->addLayout(top);

  auto *startup = new QGroupBox("Startup", this);
  auto *form = new QFormLayout(startup);
  spin_ = Combo(startup, 1689, {"Automatic", "On Power", "On Command"});
  // Record values 0 to 2 match the list order; a larger one selects nothing, and values_ keeps
  // what ReadClassic made of it until the user picks an entry.
  spin_->setCurrentIndex(r[20] <= 2 ? r[20] : -1);
  devices_ = Combo(startup, 1690, {"1", "2", "3", "4", "5", "6", "7", "8"});
  // The record counts from 1 and the list from 0: a stored 4 selects index 3, whose text is 4.
  // Zero or more than 8 selects nothing.
  devices_->setCurrentIndex(r[21] >= 1 && r[21] <= 8 ? r[21] - 1 : -1);
  initial_ = new RangeEdit(startup, 567, 0, 255);
  initial_->SetNumber(r[22]);
  sequential_ = new RangeEdit(startup, 569, 0, 255);
  sequential_->SetNumber(r[23]);
  // Each entry joins an edit, the field of values_ it fills and the record byte that a rejected
  // entry restores. The field pointers stay valid because values_ is a member of this dialog.
  for (auto [edit, member, byte] : {std::tuple{initial_, &values_.initial_delay, 22},
                                    {sequential_, &values_.sequential_delay, 23}}) {
    edit->valid = [this, member = member](int v) {
      *member = v;
      Touched();
    };
    edit->invalid = [this, edit = edit, member = member, byte = byte] {
      *member = as_read_[size_t(byte)];
      edit->SetNumber(*member);
    };
  }
  connect(spin_, &QComboBox::activated, this, [this](int i) {
    values_.spin_mode = i;
    Touched();
  });
  connect(devices_, &QComboBox::activated, this, [this](int i) {
    values_.devices_index = i;
    Touched();
  });
  form->addRow("Spin-up Mode:", spin_);
  form->addRow("Devices Between Spins:", devices_);
  form->addRow("Initial Delay (sec):", initial_);
  form->addRow("Sequential Delay (sec):", sequential_);
  layout->addWidget(startup);

  auto *buttons = new QHBoxLayout;
  advanced_ = Named(new QPushButton("Advanced..", this), 808);
  fibre_ = Named(new QPushButton("Fibre", this), 830);
  ok_ = Named(new QPushButton("OK", this), 1);
  auto *cancel = Named(new QPushButton("Cancel", this), 2);
  buttons->addWidget(advanced_);
  buttons->addWidget(fibre_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  ok_->setEnabled(false);
  // Types 99, 101 and 103 to 109 get the Fibre button. Types 98, 100 and 102 get Advanced alone,
  // by the wider range of the next line.
  fibre_->setVisible(type_code_ == 99 || (type_code_ >= 101 && type_code_ <= 109 && type_code_ != 102));
  advanced_->setVisible(type_code_ >= 98 && type_code_ <= 109);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(advanced_, &QPushButton::clicked, this, [this] {
    CAdvancedControllerOptionsDlg dialog(this);
    if (dialog.Loaded()) app_.RunDialog(dialog);
  });
  connect(fibre_, &QPushButton::clicked, this, [this] {
    CFibreControllerOptionsDlg dialog(this);
    if (dialog.Loaded()) app_.RunDialog(dialog);
  });

  // Runs after the controls exist and before ShowChannel, which leaves the 40 MHz radio alone for
  // these types and so doesn't enable it again.
  if (ClassicChannelsFixed(type_code_)) {
    channel_combo_->setEnabled(false);
    wide_->setEnabled(false);
    narrow_->setEnabled(false);
    for (QRadioButton *s : speeds_) s->setEnabled(false);
  }
  channel_combo_->setCurrentIndex(channels > 0 ? 0 : -1);
  ShowChannel(0);
  // The order matters: StoreChannel uses channel_, which must still name the channel being left.
  // Going from 0 to 2, the radios are saved to entry 0, channel_ becomes 2, and entry 2 is shown.
  connect(channel_combo_, &QComboBox::activated, this, [this](int i) {
    StoreChannel();
    if (i >= 0) channel_ = i;
    ShowChannel(channel_);
  });
  new common::ContextHelp(this, kClassicHelp, OptionsHelp());
}

CControllerOptionsDlg::~CControllerOptionsDlg() = default;

void CControllerOptionsDlg::Touched() {
  ok_->setEnabled(true);
  // Changes here and in the sub-dialogs are written apart.
  advanced_->setEnabled(false);
  fibre_->setEnabled(false);
}

int CControllerOptionsDlg::SpeedRadio() const {
  for (size_t i = 0; i < speeds_.size(); ++i)
    if (speeds_[i]->isChecked()) return int(i);
  return -1;
}

// Fills the radios from values_ and not from the record, so edits of a channel show again on
// return to it. Setting them by code doesn't emit clicked, so looking at a channel doesn't enable
// OK.
void CControllerOptionsDlg::ShowChannel(int channel) {
  if (!ClassicChannelsFixed(type_code_)) speeds_[5]->setEnabled(FortyMegahertz(type_code_));
  const uint8_t byte = values_.channels[size_t(channel)];
  const int radio = SpeedRadioOf(byte);
  for (size_t i = 0; i < speeds_.size(); ++i) speeds_[i]->setChecked(int(i) == radio);
  narrow_->setChecked(byte & kEightBitBus);
  wide_->setChecked(!(byte & kEightBitBus));
  UpdateRate();
}

void CControllerOptionsDlg::StoreChannel() {
  values_.channels[size_t(channel_)] = ChannelByteOf(SpeedRadio(), narrow_->isChecked());
}

void CControllerOptionsDlg::UpdateRate() {
  const int rate = TransferRateOf(SpeedRadio(), narrow_->isChecked(), type_code_);
  rate_->setText(rate < 0 ? QString() : QString::number(rate));
}

void CControllerOptionsDlg::OnOK() {
  plat::BoxRequest ask;
  ask.text = "You are about to change the controller settings. This may change controller behavior.\n\n"
             "Do you want to proceed?";
  ask.buttons = plat::BoxButtons::YesNo;
  ask.icon = plat::BoxIcon::Question;
  ask.default_button = 1;
  // A missing Interaction() counts as a refusal: the dialog stays open and nothing is stored.
  if (!app_.Interaction() || app_.Interaction()->ShowBox(ask) != plat::IDYES) return;
  // The click handlers of these two boxes don't update values_, so their state is collected here.
  // StoreChannel then adds the channel still on show, which no switch has saved.
  values_.background_init = background_->isChecked();
  values_.auto_rebuild = auto_rebuild_->isChecked();
  StoreChannel();
  // The record is read again: what a sub-dialog wrote meanwhile stays.
  if (RewriteOldRecord(*link_, [this](OldControllerParams &r) { StoreClassic(values_, r); }, nullptr) != 0)
    app_.ShowBox(common::texts::kConnectError, plat::BoxIcon::Error);
  // The rescan and the close follow in both cases, after a successful write and after the error
  // box.
  app_.ScanSysDevsWithWaitCursor();
  accept();
}

void RunClassicControllerOptions(CClientApp &app) {
  CControllerOptionsDlg dialog(app.m_pFrame.data(), app);
  if (dialog.Loaded()) app.RunDialog(dialog);
}

} // namespace san
