// The Speeds and SCSI Parameters pages of the Controller Options sheet.
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "clients/san/admin/ctrl_opt_pages.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {
namespace {

// Builds the page of port speeds and the page of SCSI channel settings, which keep their data
// apart. The speed page edits bytes of the parameter block and picks its port list from the
// controller information, falling back on the list of the last opening. The SCSI page discovers
// the channels over the link and edits their settings in discovery_, reporting through apply_. For
// host ports and SCSI channels alike, the user selects rows or boxes first, and a radio then
// writes its value to the whole selection.
constexpr uint32_t kSpeedHelp[] = {2586, 0x2182F, 2580, 0x21830, 2581, 0x21830, 2582, 0x21830, 2583, 0x21830,
                                   2584, 0x21830, 2569, 0x21831, 2570, 0x21831, 2571, 0x21831, 2572, 0x21831,
                                   2573, 0x21831, 2596, 0x21832, 2597, 0x21833, 0,    0};
constexpr uint32_t kScsiHelp[] = {2694, 0x21834, 2695, 0x21834, 2696, 0x21834, 2697, 0x21834, 2698, 0x21834,
                                  2699, 0x21834, 2703, 0x21835, 2704, 0x21835, 2706, 0x21836, 2707, 0x21836,
                                  2708, 0x21836, 2709, 0x21836, 2710, 0x21836, 2701, 0x21837, 2700, 0x21838,
                                  0,    0};
// The index is the speed code stored in the block, so the order here must stay as it is.
constexpr const char *kSpeedRadios[] = {"Auto Negotiate", "1 Gb", "2 Gb", "4 Gb", "10 Gb"};
constexpr std::array<int, 5> kScsiSpeeds = {0, 5, 10, 20, 40};
constexpr const char *kScsiSpeedNames[] = {"Asynchronous", "5 MHz", "10 MHz", "20 MHz", "40 MHz"};

// Information bytes of the Speeds page's choice.
constexpr size_t kThisController = 0, kPortsPerController = 8, kDualWord = 532;

// The ports of the last opening (the first: this controller's port 0).
std::vector<HostPort> &PreviousPorts() {
  // A function static outlives the page, so a later opening can show the same ports when the
  // controller information can't be read.
  static std::vector<HostPort> ports;
  return ports;
}

} // namespace

// ---- Speeds ----

UlmarCtrlOptSpeed::UlmarCtrlOptSpeed(ControllerParamBlock &e, ControllerParamBlock &r, const OptionContext &c,
                                     std::function<void(bool)> a, CServerConnection &link)
    : OptionBlockPage(e, r, c, std::move(a), "UlmarCtrlOptSpeed") {
  auto *layout = new QVBoxLayout(this);
  list_ = Named(new QTreeWidget(this), 2586);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setColumnCount(2);
  list_->setHeaderLabels({"Host Port", "Speed"});
  list_->setColumnWidth(0, 160);
  list_->setColumnWidth(1, 80);
  auto *host = new QGroupBox("Host Channel Speed", this);
  auto *host_layout = new QHBoxLayout(host);
  auto *disk = new QGroupBox("Disk Channel Speed", this);
  auto *disk_layout = new QHBoxLayout(disk);
  const uint8_t disk_code = editor_.Edited()[82];
  for (int i = 0; i < 5; ++i) {
    host_[size_t(i)] = Radio(host, 2580 + i, kSpeedRadios[i]);
    host_layout->addWidget(host_[size_t(i)]);
    // Disabled until a port is selected; ListClicked and SelectAll enable the first three, so 4 Gb
    // and 10 Gb stay disabled.
    host_[size_t(i)]->setEnabled(false);
    connect(host_[size_t(i)], &QRadioButton::clicked, this, [this, i] { HostRadio(i); });
    disk_[size_t(i)] = Radio(disk, 2569 + i, kSpeedRadios[i]);
    disk_layout->addWidget(disk_[size_t(i)]);
    disk_[size_t(i)]->setChecked(disk_code == i);
    connect(disk_[size_t(i)], &QRadioButton::clicked, this, [this, i] {
      for (int k = 0; k < 5; ++k) disk_[size_t(k)]->setChecked(k == i);
      // One choice puts the same code in the four bytes 82 to 85, though the page shows byte 82
      // alone. The bytes are written directly and not through a setter of the editor, so the group
      // change is noted by hand.
      for (size_t byte = 82; byte < 86; ++byte) editor_.Edited()[byte] = uint8_t(i);
      editor_.NoteGroupChange(kParamSpeeds);
      Changed();
    });
  }
  for (int i : {3, 4}) disk_[size_t(i)]->setEnabled(false);
  auto *buttons = new QHBoxLayout;
  select_all_ = Named(new QPushButton("Select All", this), 2596);
  deselect_all_ = Named(new QPushButton("De-select All", this), 2597);
  deselect_all_->setEnabled(false);
  buttons->addWidget(select_all_);
  buttons->addWidget(deselect_all_);
  buttons->addStretch();
  connect(select_all_, &QPushButton::clicked, this, [this] { SelectAll(true); });
  connect(deselect_all_, &QPushButton::clicked, this, [this] { SelectAll(false); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { ListClicked(); });
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  layout->addWidget(host);
  layout->addWidget(disk);

  // The ports shown, by the controller information.
  std::vector<HostPort> &previous = PreviousPorts();
  if (link.GetCurrentControllerInfo() == 0) {
    const uint8_t *info = &link.m_Buffer[proto::kNcmdData];
    // The first opening has no earlier list to hand to ChooseHostPorts, so one is made from this
    // controller's number. When the read fails, the earlier list stays, or the first list for 0 is
    // used.
    if (previous.empty()) previous = FirstOpeningPorts(info[kThisController]);
    previous = ChooseHostPorts(info[kPortsPerController], proto::get_u32le(info + kDualWord), info[kThisController],
                               previous);
  } else if (previous.empty()) {
    previous = FirstOpeningPorts(0);
  }
  ports_ = previous;
  new common::ContextHelp(this, kSpeedHelp, OptionsHelp());
}

void UlmarCtrlOptSpeed::showEvent(QShowEvent *event) {
  FillList();
  OptionBlockPage::showEvent(event);
}

// The page can be shown many times, and filled_ keeps the rows from being added twice. Row i
// stands for ports_[i], which HostRadio relies on, so the list must not be sorted.
void UlmarCtrlOptSpeed::FillList() {
  if (filled_) return;
  filled_ = true;
  for (const HostPort &p : ports_) {
    auto *row = new QTreeWidgetItem(list_);
    row->setText(0, QString::fromStdString(p.name));
    row->setText(1, LinkSpeedName(editor_.Edited()[size_t(p.SpeedByte())]));
  }
}

// With rows 0 and 2 selected, code 1 goes to the speed bytes of ports_[0] and ports_[2]. The row
// text must follow the byte, because ListClicked reads the speed back from that text.
void UlmarCtrlOptSpeed::HostRadio(int code) {
  for (int k = 0; k < 5; ++k) host_[size_t(k)]->setChecked(k == code);
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem *row = list_->topLevelItem(i);
    if (!row->isSelected() || size_t(i) >= ports_.size()) continue;
    editor_.Edited()[size_t(ports_[size_t(i)].SpeedByte())] = uint8_t(code);
    row->setText(1, LinkSpeedName(code));
  }
  editor_.NoteGroupChange(kParamSpeeds);
  Changed();
}

void UlmarCtrlOptSpeed::SelectAll(bool all) {
  if (all) list_->selectAll();
  else list_->clearSelection();
  // Comes after the selection change, whose signal runs ListClicked first; the buttons and radios
  // then get their final state here.
  select_all_->setEnabled(!all);
  deselect_all_->setEnabled(all);
  for (int i = 0; i < 3; ++i) host_[size_t(i)]->setEnabled(all);
}

void UlmarCtrlOptSpeed::ListClicked() {
  const QList<QTreeWidgetItem *> selected = list_->selectedItems();
  if (!selected.isEmpty())
    for (int i = 0; i < 3; ++i) host_[size_t(i)]->setEnabled(true);
  if (selected.size() == list_->topLevelItemCount() && !selected.isEmpty()) select_all_->setEnabled(false);
  // A single port shows its speed, found by comparing the row's text with each speed name. With
  // several selected the radios stay as they were, since the speeds may differ.
  if (selected.size() == 1) {
    const QString shown = selected.front()->text(1);
    for (int k = 0; k < 5; ++k) host_[size_t(k)]->setChecked(shown == LinkSpeedName(k));
  }
  if (!selected.isEmpty()) deselect_all_->setEnabled(true);
}

// ---- SCSI Parameters ----

CUlmarCtrlOptScsiParms::CUlmarCtrlOptScsiParms(CServerConnection &link, std::function<void(bool)> apply)
    : apply_(std::move(apply)) {
  setObjectName("CUlmarCtrlOptScsiParms");
  auto *layout = new QVBoxLayout(this);
  auto *channels = new QGroupBox("Channels", this);
  auto *channel_layout = new QGridLayout(channels);
  for (int i = 0; i < kMaxScsiChannels; ++i) {
    channels_[size_t(i)] = CheckBox(channels, 2694 + i, QString("Ch %1").arg(i).toLatin1().constData());
    channel_layout->addWidget(channels_[size_t(i)], i / 3, i % 3);
    connect(channels_[size_t(i)], &QCheckBox::clicked, this, [this, i](bool on) {
      // Synchronise goes first because it can change the boxes; the clicked channel's setting is
      // then shown even when several are checked.
      Synchronise();
      if (on) ShowSetting(i);
    });
  }
  select_all_ = CheckBox(channels, 2701, "Select All");
  deselect_all_ = CheckBox(channels, 2700, "Deselect All");
  channel_layout->addWidget(select_all_, 2, 0);
  channel_layout->addWidget(deselect_all_, 2, 1);
  connect(select_all_, &QCheckBox::clicked, this, [this] { SelectAll(); });
  connect(deselect_all_, &QCheckBox::clicked, this, [this] { DeselectAll(); });
  layout->addWidget(channels);

  auto *width = new QGroupBox("Transfer Width", this);
  auto *width_layout = new QHBoxLayout(width);
  wide_ = Radio(width, 2703, "16 Bit");
  narrow_ = Radio(width, 2704, "8 Bit");
  width_layout->addWidget(wide_);
  width_layout->addWidget(narrow_);
  connect(wide_, &QRadioButton::clicked, this, [this] { WidthOrSpeed(true, 16); });
  connect(narrow_, &QRadioButton::clicked, this, [this] { WidthOrSpeed(true, 8); });
  layout->addWidget(width);
  auto *speed = new QGroupBox("Transfer Speed", this);
  auto *speed_layout = new QHBoxLayout(speed);
  for (size_t i = 0; i < speeds_.size(); ++i) {
    speeds_[i] = Radio(speed, 2706 + int(i), kScsiSpeedNames[i]);
    speed_layout->addWidget(speeds_[i]);
    connect(speeds_[i], &QRadioButton::clicked, this, [this, i] { WidthOrSpeed(false, kScsiSpeeds[i]); });
  }
  layout->addWidget(speed);
  rate_ = Named(new QLabel(this), 2713);
  layout->addWidget(rate_);
  layout->addStretch();

  DiscoverChannels(link, discovery_);
  for (int i = 0; i < kMaxScsiChannels; ++i) {
    channels_[size_t(i)]->setVisible(i < discovery_.shown);
    channels_[size_t(i)]->setEnabled(discovery_.enabled[size_t(i)]);
  }
  deselect_all_->setEnabled(false);
  rate_->hide();
  // With one channel present, say 4 shown and 3 absent, it is selected at once. setChecked doesn't
  // emit clicked, so neither Synchronise nor apply_ runs for this.
  if (discovery_.shown - discovery_.absent == 1) {
    for (int i = 0; i < discovery_.shown; ++i)
      if (discovery_.enabled[size_t(i)]) {
        ShowSetting(i);
        channels_[size_t(i)]->setChecked(true);
        break;
      }
  }
  new common::ContextHelp(this, kScsiHelp, OptionsHelp());
}

// A width other than 8 or 16 leaves the controls as they were. The width is set before the speed
// is looked up, so a speed outside kScsiSpeeds still updates the width but not the speed or the
// rate.
void CUlmarCtrlOptScsiParms::ShowSetting(int channel) {
  const ChannelSetting &s = discovery_.settings[size_t(channel)];
  if (s.width != 8 && s.width != 16) return;
  wide_->setChecked(s.width == 16);
  narrow_->setChecked(s.width == 8);
  const auto at = std::find(kScsiSpeeds.begin(), kScsiSpeeds.end(), int(s.speed));
  if (at == kScsiSpeeds.end()) return;
  for (size_t i = 0; i < speeds_.size(); ++i) speeds_[i]->setChecked(kScsiSpeeds[i] == s.speed);
  rate_->setText(QString::fromStdString(TransferText(s)));
  rate_->show();
}

std::vector<int> CUlmarCtrlOptScsiParms::Checked() const {
  std::vector<int> out;
  for (int i = 0; i < discovery_.shown; ++i)
    if (channels_[size_t(i)]->isEnabled() && channels_[size_t(i)]->isChecked()) out.push_back(i);
  return out;
}

// Changes one half of the setting and keeps the other: with channels 0 and 2 checked, 20 MHz sets
// both speeds to 20 and leaves both widths. With nothing checked, the radios move but no setting
// changes and apply_ isn't called.
void CUlmarCtrlOptScsiParms::WidthOrSpeed(bool width, int value) {
  if (width) {
    wide_->setChecked(value == 16);
    narrow_->setChecked(value == 8);
  } else {
    for (size_t i = 0; i < speeds_.size(); ++i) speeds_[i]->setChecked(kScsiSpeeds[i] == value);
  }
  const std::vector<int> checked = Checked();
  for (int i : checked) {
    ChannelSetting &s = discovery_.settings[size_t(i)];
    if (width) s.width = uint8_t(value);
    else s.speed = uint16_t(value);
  }
  if (!checked.empty() && apply_) apply_(true);
}

// Brings the two summary boxes in line after a click on a channel. With four enabled channels,
// four checked leads to SelectAll, none to DeselectAll, and one to three keep the selection and
// leave Deselect All open.
void CUlmarCtrlOptScsiParms::Synchronise() {
  int enabled = 0;
  for (int i = 0; i < discovery_.shown; ++i) enabled += channels_[size_t(i)]->isEnabled();
  const std::vector<int> checked = Checked();
  if (int(checked.size()) == enabled) SelectAll();
  else if (checked.empty()) DeselectAll();
  else {
    if (checked.size() == 1) ShowSetting(checked.front());
    deselect_all_->setEnabled(true);
    deselect_all_->setChecked(false);
  }
  if (apply_) apply_(true);
}

// Disabled channels are passed over. A setting is shown just when a single channel is enabled,
// since several may differ.
void CUlmarCtrlOptScsiParms::SelectAll() {
  int count = 0, last = -1;
  for (int i = 0; i < discovery_.shown; ++i)
    if (channels_[size_t(i)]->isEnabled()) {
      channels_[size_t(i)]->setChecked(true);
      ++count;
      last = i;
    }
  if (count == 1) ShowSetting(last);
  // The two boxes act as opposite buttons: the one that applies is checked and disabled, the other
  // unchecked and enabled.
  deselect_all_->setEnabled(true);
  deselect_all_->setChecked(false);
  select_all_->setEnabled(false);
  select_all_->setChecked(true);
}

void CUlmarCtrlOptScsiParms::DeselectAll() {
  for (int i = 0; i < discovery_.shown; ++i)
    if (channels_[size_t(i)]->isEnabled()) channels_[size_t(i)]->setChecked(false);
  select_all_->setEnabled(true);
  select_all_->setChecked(false);
  deselect_all_->setEnabled(false);
  deselect_all_->setChecked(true);
  // With no channel selected the radios have no setting to describe, so they are cleared; the
  // settings in discovery_ stay as edited.
  wide_->setChecked(false);
  narrow_->setChecked(false);
  for (QRadioButton *r : speeds_) r->setChecked(false);
}

} // namespace san
