// The Basic and Advanced pages of the Controller Options sheet.
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "clients/san/admin/ctrl_opt_pages.h"

namespace san {
namespace {

// Controls 1654 and 11, the edit and the scroll bar of the rebuild rate, share one help number.
constexpr uint32_t kBasicHelp[] = {31,   0x21801, 2150, 0x21802, 614,  0x21803, 1654, 0x21804, 11, 0x21804, 1689,
                                   0x21805, 1690, 0x21806, 2538, 0x21807, 2539, 0x21808, 0,    0};
constexpr uint32_t kAdvancedHelp[] = {722,  0x21809, 618,  0x2180A, 2153, 0x2180B, 622,  0x2180C, 626,  0x2180D,
                                      733,  0x2180E, 735,  0x2180F, 2537, 0x21810, 634,  0x21811, 166,  0x21812,
                                      607,  0x21813, 2545, 0x21814, 2546, 0x21815, 0,    0};

constexpr int kReadAheadFloor = 1862; // background initialisation from this firmware number
constexpr int kRebootFloor = 1832;    // reboot on failure from this firmware number

// Both ends are included, so a list that starts at 1 holds value v at index v - 1; the combo
// handlers rely on this.
QStringList Numbers(int from, int to) {
  QStringList out;
  for (int i = from; i <= to; ++i) out << QString::number(i);
  return out;
}

} // namespace

OptionBlockPage::OptionBlockPage(ControllerParamBlock &edited, ControllerParamBlock &reference,
                                 const OptionContext &context, std::function<void(bool)> apply, const char *name)
    : editor_(edited, reference), context_(context), apply_(std::move(apply)) {
  setObjectName(name);
}

QCheckBox *OptionBlockPage::FieldBox(QWidget *parent, OptPage page, int id, const char *text) {
  QCheckBox *box = CheckBox(parent, id, text);
  // setChecked does not emit clicked, so showing the stored value never counts as an edit; only
  // the user's click reaches the editor.
  box->setChecked(editor_.Checked(page, id));
  connect(box, &QCheckBox::clicked, this, [this, page, id](bool on) {
    editor_.SetCheck(page, id, on);
    Changed();
  });
  return box;
}

// Every edit on these pages ends here. The state is asked from the editor each time instead of
// being set to true, and apply_ gets the answer either way; apply_ may be empty.
void OptionBlockPage::Changed() {
  modified_ = editor_.Modified();
  if (apply_) apply_(modified_);
}

// ---- Basic ----

UlmarCtrlOptBasic::UlmarCtrlOptBasic(ControllerParamBlock &e, ControllerParamBlock &r, const OptionContext &c,
                                     std::function<void(bool)> a)
    : OptionBlockPage(e, r, c, std::move(a), "UlmarCtrlOptBasic") {
  auto *layout = new QVBoxLayout(this);
  auto *boxes = new QGroupBox("Cache and Initialization", this);
  auto *box_layout = new QVBoxLayout(boxes);
  box_layout->addWidget(FieldBox(boxes, OptPage::Basic, 31, "Enable Read Ahead"));
  box_layout->addWidget(FieldBox(boxes, OptPage::Basic, 2150, "Enable Super Read Ahead (SRA)"));
  QCheckBox *background = FieldBox(boxes, OptPage::Basic, 614, "Enable Background Initialization");
  // Firmware 1861 leaves the box disabled, 1862 enables it; in both cases it shows the stored
  // setting.
  background->setEnabled(context_.firmware_number >= kReadAheadFloor);
  box_layout->addWidget(background);
  layout->addWidget(boxes);

  const ParamBytes &b = editor_.Edited();
  auto *rebuild = new QGroupBox("Rebuild", this);
  auto *rebuild_layout = new QHBoxLayout(rebuild);
  rebuild_layout->addWidget(new QLabel("Rebuild Rate (0-50):", rebuild));
  // The edit and the scroll bar are two views of byte 5. Each one's handler updates the other and
  // then writes the byte, so they stay in step.
  rate_edit_ = new RangeEdit(rebuild, 1654, 0, 50);
  rate_edit_->SetNumber(b[5]);
  rate_bar_ = OptionScrollBar(rebuild, 11, 0, 50, b[5], [this](int v) { SetRebuildRate(v, false); });
  rate_edit_->valid = [this](int v) {
    SetBarQuietly(rate_bar_, v);
    editor_.SetGroupBits(kParamBasic, 5, 0xFF, uint8_t(v));
    Changed();
  };
  // A bad entry goes back to the reference value, not to the last good edit, and the bar and byte
  // 5 follow it. With a reference of 30 and an edit of 40, bad input gives 30.
  rate_edit_->invalid = [this] { SetRebuildRate(editor_.Reference()[5], true); };
  rebuild_layout->addWidget(rate_edit_);
  rebuild_layout->addWidget(rate_bar_, 1);
  layout->addWidget(rebuild);

  auto *spin = new QGroupBox("Disk Startup", this);
  auto *form = new QFormLayout(spin);
  QComboBox *mode = Combo(spin, 1689, {"Automatic", "On Power"});
  // A byte other than 0 or 1 shows no selection and stays as read until the user picks a mode.
  mode->setCurrentIndex(b[8] < 2 ? b[8] : -1);
  QComboBox *devices = Combo(spin, 1690, Numbers(1, 8));
  // The byte holds the count itself: 3 selects index 2, while 0 or 9 leaves the combo blank and
  // the byte unchanged.
  devices->setCurrentIndex(b[9] >= 1 && b[9] <= 8 ? b[9] - 1 : -1);
  connect(mode, &QComboBox::activated, this, [this](int i) {
    // activated comes only from the user, so the setCurrentIndex calls above write nothing. The
    // guard keeps an index of -1 from being stored as 255.
    if (i < 0) return;
    editor_.SetGroupBits(kParamBasic, 8, 0xFF, uint8_t(i));
    Changed();
  });
  connect(devices, &QComboBox::activated, this, [this](int i) {
    if (i < 0) return;
    editor_.SetGroupBits(kParamBasic, 9, 0xFF, uint8_t(i + 1));
    Changed();
  });
  form->addRow("Spin-up Mode:", mode);
  form->addRow("Devices to Spin:", devices);
  // Bytes 10 and 11 are whole seconds and may use the full range of a byte, so no stored value
  // falls outside the edit's limits.
  for (auto [id, byte, text] : {std::tuple{2538, 10, "Initial Delay (sec):"}, {2539, 11, "Sequential Delay (sec):"}}) {
    auto *edit = new RangeEdit(spin, id, 0, 255);
    edit->SetNumber(b[size_t(byte)]);
    edit->valid = [this, byte](int v) {
      editor_.SetGroupBits(kParamBasic, byte, 0xFF, uint8_t(v));
      Changed();
    };
    // Here bad input returns to the current edited byte, so an earlier good change survives and
    // the block is not written, unlike the rebuild rate.
    edit->invalid = [this, edit, byte] { edit->SetNumber(editor_.Edited()[size_t(byte)]); };
    form->addRow(text, edit);
  }
  layout->addWidget(spin);
  layout->addStretch();
  new common::ContextHelp(this, kBasicHelp, OptionsHelp());
}

// move_bar is false when the bar itself started the change and already stands at rate; the path
// for bad input passes true to bring the bar back.
void UlmarCtrlOptBasic::SetRebuildRate(int rate, bool move_bar) {
  if (move_bar) SetBarQuietly(rate_bar_, rate);
  rate_edit_->SetNumber(rate);
  editor_.SetGroupBits(kParamBasic, 5, 0xFF, uint8_t(rate));
  Changed();
}

// ---- Advanced ----

UlmarCtrlOptAdvanced::UlmarCtrlOptAdvanced(ControllerParamBlock &e, ControllerParamBlock &r, const OptionContext &c,
                                           std::function<void(bool)> a)
    : OptionBlockPage(e, r, c, std::move(a), "UlmarCtrlOptAdvanced") {
  auto *layout = new QVBoxLayout(this);
  auto *boxes = new QGroupBox("Options", this);
  auto *grid = new QGridLayout(boxes);
  const std::pair<int, const char *> kBoxes[] = {{722, "Enable Conservative Cache Mode"},
                                                 {618, "Enable SAF-TE Use Of UPS"},
                                                 {2153, "Enable Operational Fault Management"},
                                                 {622, "Enable Restrict Reassign To One Block"},
                                                 {626, "Enable Smart Large Host Transfers"},
                                                 {733, "Enable True Verification Of Data"},
                                                 {735, "Enable WriteThrough Verify"},
                                                 {2537, "Enable Automatic Rebuild Management"},
                                                 {634, "Enable Coalesce Device Queues"}};
  int n = 0;
  for (auto [id, text] : kBoxes) {
    // Fills two columns row by row: the fifth box, n = 4, goes to row 2, column 0.
    grid->addWidget(FieldBox(boxes, OptPage::Advanced, id, text), n / 2, n % 2);
    ++n;
  }
  layout->addWidget(boxes);

  // Not const, because the reboot section below may write to the edited block directly.
  ParamBytes &b = editor_.Edited();
  auto *queue = new QGroupBox("Queue", this);
  auto *queue_layout = new QHBoxLayout(queue);
  queue_label_ = Named(new QLabel(QString("Queue Limit = %1").arg(b[23]), queue), 2540);
  queue_label_->setMinimumWidth(130);
  queue_layout->addWidget(queue_label_);
  // The label has to be rewritten by hand on each move, as it is the only place where the number
  // appears.
  queue_layout->addWidget(OptionScrollBar(queue, 166, 1, 230, b[23], [this](int v) {
                            queue_label_->setText(QString("Queue Limit = %1").arg(v));
                            editor_.SetGroupBits(kParamAdvanced, 23, 0xFF, uint8_t(v));
                            Changed();
                          }),
                          1);
  layout->addWidget(queue);

  auto *reboot = Named(new QGroupBox("Reboot On Failure", this), 2547);
  auto *reboot_layout = new QGridLayout(reboot);
  reboot_ = CheckBox(reboot, 607, "Enable");
  reboot_->setChecked(true);
  auto *limit_label = Named(new QLabel("Reboot Limit:", reboot), 2548);
  limit_ = Combo(reboot, 2545, Numbers(1, 15));
  auto *interval_label = Named(new QLabel("Re-arm Interval:", reboot), 2549);
  QStringList intervals;
  for (const char *name : kRearmIntervalTable) intervals << name;
  // Created empty and filled only when the firmware has the setting, so older controllers show a
  // blank interval.
  interval_ = Combo(reboot, 2546, {});
  reboot_layout->addWidget(reboot_, 0, 0, 1, 2);
  reboot_layout->addWidget(limit_label, 1, 0);
  reboot_layout->addWidget(limit_, 1, 1);
  reboot_layout->addWidget(interval_label, 2, 0);
  reboot_layout->addWidget(interval_, 2, 1);
  layout->addWidget(reboot);
  layout->addStretch();

  // Firmware 1831 takes this branch, 1832 the other. With the controls disabled the user cannot
  // trigger RecomputeReboot, the method that writes byte 66.
  if (context_.firmware_number < kRebootFloor) {
    // The controller has no reboot setting: byte 66 stays as read.
    reboot_->setChecked(false);
    for (QWidget *w : std::initializer_list<QWidget *>{reboot, reboot_, limit_label, limit_, interval_label, interval_})
      w->setEnabled(false);
  } else {
    // The items must be in place before setCurrentIndex below, since an empty combo has no index
    // to select.
    interval_->addItems(intervals);
    bool adjusted = false;
    const RebootSetting s = ReadReboot(b[66], &adjusted);
    // Both blocks are written directly, without SetGroupBits or Changed, so merely opening the
    // page does not report a modification.
    if (adjusted) {
      // Interval 0 without a limit reads as 1 in both blocks: no change.
      SetBits(b, 66, 0xF0, 1);
      SetBits(editor_.Reference(), 66, 0xF0, 1);
    }
    reboot_->setChecked(s.enabled);
    limit_->setEnabled(s.enabled);
    interval_->setEnabled(s.enabled);
    interval_->setCurrentIndex(s.interval_index);
    limit_->setCurrentIndex(s.limit_index);
  }
  connect(reboot_, &QCheckBox::clicked, this, [this](bool on) { RebootBoxClicked(on); });
  connect(limit_, &QComboBox::activated, this, [this] { RecomputeReboot(); });
  connect(interval_, &QComboBox::activated, this, [this] { RecomputeReboot(); });
  new common::ContextHelp(this, kAdvancedHelp, OptionsHelp());
}

// Repairs the selections before composing the byte, because RecomputeReboot reads the controls as
// they stand. Switching on with no limit chosen selects index 0, which is a limit of 1. The call
// at the end is needed because changing a combo from code does not emit activated.
void UlmarCtrlOptAdvanced::RebootBoxClicked(bool checked) {
  if (!checked) {
    if (interval_->currentIndex() == 0) interval_->setCurrentIndex(1); // "Infinity" becomes "3 mins"
  } else if (limit_->currentIndex() < 0) {
    limit_->setCurrentIndex(0);
  }
  limit_->setEnabled(checked);
  interval_->setEnabled(checked);
  RecomputeReboot();
}

// Rebuilds byte 66 as a whole from the three controls, whichever of them changed, so no part of
// the old value remains.
void UlmarCtrlOptAdvanced::RecomputeReboot() {
  const uint8_t byte = ComposeReboot(reboot_->isChecked(), limit_->currentIndex(), limit_->count(),
                                     interval_->currentIndex());
  editor_.SetGroupBits(kParamAdvanced, 66, 0xFF, byte);
  Changed();
}

} // namespace san
