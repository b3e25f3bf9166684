// The Expert and Fibre pages of the Controller Options sheet.
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "clients/san/admin/ctrl_opt_pages.h"

namespace san {
namespace {

// Builds two option pages that edit one parameter block in place. Each constructor fills its
// controls from the edited bytes, and the handlers write changed bits back through editor_ and
// call Changed(). Besides its field boxes, the Expert page works on bytes 15, 16 and 21, the Fibre
// page on byte 19 and on bytes 24 to 27, one for each port. Several controls share a byte, so
// writes name a mask to leave the neighbouring bits alone. Controller type, link type and partner
// state decide which controls are enabled.
constexpr uint32_t kExpertHelp[] = {743,  0x21816, 611,  0x21817, 746,  0x21818, 757,  0x21819, 2279, 0x2181A,
                                    749,  0x2181B, 759,  0x2181C, 761,  0x2181D, 754,  0x2181E, 781,  0x2181F,
                                    607,  0x21820, 2280, 0x21821, 784,  0x21822, 811,  0x21823, 171,  0x21824,
                                    818,  0x21825, 821,  0x21826, 2158, 0x21827, 0,    0};
constexpr uint32_t kFibreHelp[] = {2155, 0x21828, 834, 0x21829, 793, 0x2182A, 794, 0x2182B, 796, 0x2182B,
                                   799,  0x2182B, 817, 0x2182C, 826, 0x2182C, 822, 0x2182C, 800, 0x2182D,
                                   809,  0x2182D, 805, 0x2182D, 827, 0x2182E, 833, 0x2182E, 831, 0x2182E,
                                   0,    0};

// Only this type code lets the user choose between Set A and Set B; for other types the radios
// show the stored bit but stay disabled.
constexpr int kTypeWithSignalSets = 98;

} // namespace

// ---- Expert ----

UlmarCtrlOptExpert::UlmarCtrlOptExpert(ControllerParamBlock &e, ControllerParamBlock &r, const OptionContext &c,
                                       std::function<void(bool)> a)
    : OptionBlockPage(e, r, c, std::move(a), "UlmarCtrlOptExpert") {
  auto *layout = new QVBoxLayout(this);
  auto *boxes = new QGroupBox("Options", this);
  auto *grid = new QGridLayout(boxes);
  const std::pair<int, const char *> kBoxes[] = {{743, "Enable Simplex No RSTCOM"},
                                                 {611, "Enable Reset Propagation"},
                                                 {746, "Enable On Q Full Give Busy"},
                                                 {757, "Enable No Pause On Controller Not Ready"},
                                                 {2279, "Enable Multi-port Reset"},
                                                 {749, "Enable Force Simplex"},
                                                 {759, "Disable CC For Invalid LUN"},
                                                 {761, "Enable Auto Restore"},
                                                 {754, "Enable Vendor Unique TUR Status"},
                                                 {607, "Disable Busy Status During Failback"},
                                                 {2280, "Enable Over Temperature Shutdown"}};
  int n = 0;
  for (auto [id, text] : kBoxes) {
    QCheckBox *box = FieldBox(boxes, OptPage::Expert, id, text);
    if (id == 761) box->setEnabled(context_.PartnerControls());
    grid->addWidget(box, n / 2, n % 2);
    ++n;
  }
  layout->addWidget(boxes);

  ParamBytes &b = editor_.Edited();
  auto *signals_box = new QGroupBox("Controller Present / Fault Signals", this);
  auto *signal_layout = new QHBoxLayout(signals_box);
  QCheckBox *present = FieldBox(signals_box, OptPage::Expert, 781, "Enable");
  present->setEnabled(context_.PartnerControls());
  set_a_ = Radio(signals_box, 811, "Set A");
  set_b_ = Radio(signals_box, 784, "Set B");
  // Byte 21 holds two settings: bit 0x08 picks the set and the high four bits the reset delay.
  // 0x5A means Set B and a delay of 5.
  const bool set_b = b[21] & 0x08;
  set_b_->setChecked(set_b);
  set_a_->setChecked(!set_b);
  const bool radios = context_.type_code == kTypeWithSignalSets && present->isChecked();
  set_a_->setEnabled(radios);
  set_b_->setEnabled(radios);
  signal_layout->addWidget(present);
  signal_layout->addWidget(set_a_);
  signal_layout->addWidget(set_b_);
  layout->addWidget(signals_box);
  // Switching the signals on opens the radios just for type 98, while switching off closes them
  // whatever the type. The chosen set stays checked in both cases.
  connect(present, &QCheckBox::clicked, this, [this](bool on) {
    if (on && context_.type_code == kTypeWithSignalSets) {
      set_a_->setEnabled(true);
      set_b_->setEnabled(true);
    } else if (!on) {
      set_a_->setEnabled(false);
      set_b_->setEnabled(false);
    }
  });
  // Both radios are set by hand so that exactly one is checked after a click. The value is the bit
  // in its place, 0x08 or 0, while SetGroupBits below gets the field's number without its shift.
  auto pick_set = [this](bool b_set) {
    set_b_->setChecked(b_set);
    set_a_->setChecked(!b_set);
    editor_.SetSingleValue(OptPage::Expert, 784, b_set ? 0x08 : 0);
    Changed();
  };
  connect(set_a_, &QRadioButton::clicked, this, [pick_set] { pick_set(false); });
  connect(set_b_, &QRadioButton::clicked, this, [pick_set] { pick_set(true); });

  auto *delay = new QGroupBox("Host Bus Reset Delay", this);
  auto *delay_layout = new QHBoxLayout(delay);
  delay_label_ = Named(new QLabel(delay), 2269);
  delay_label_->setMinimumWidth(70);
  QScrollBar *bar = OptionScrollBar(delay, 171, 0, 15, b[21] >> 4, [this](int v) {
    ShowDelay(v);
    editor_.SetGroupBits(kParamExpert, 21, 0xF0, uint8_t(v));
    Changed();
  });
  bar->setEnabled(context_.PartnerControls());
  ShowDelay(b[21] >> 4);
  delay_layout->addWidget(bar, 1);
  delay_layout->addWidget(delay_label_);
  layout->addWidget(delay);

  auto *serial = new QGroupBox("Serial Port", this);
  auto *serial_layout = new QHBoxLayout(serial);
  slp_ = Radio(serial, 818, "SLP / VT100");
  debug_ = Radio(serial, 821, "Debug");
  // Usage 3 is SLP and 1 is Debug; with another stored value neither radio is checked, and the
  // byte stays as it is until one is clicked.
  slp_->setChecked(b[15] == 3);
  debug_->setChecked(b[15] == 1);
  auto pick_usage = [this](uint8_t usage) {
    slp_->setChecked(usage == 3);
    debug_->setChecked(usage == 1);
    editor_.SetSingleValue(OptPage::Expert, 818, usage);
    Changed();
  };
  connect(slp_, &QRadioButton::clicked, this, [pick_usage] { pick_usage(3); });
  connect(debug_, &QRadioButton::clicked, this, [pick_usage] { pick_usage(1); });
  first_baud_ = FirstBaudCodeFor(context_.type_code);
  // Types that start at 4.8K show a stored 2.4K as 4.8K: the edited block
  // takes 4 uncounted, and Apply writes it.
  if (first_baud_ > kFirstBaudCode && b[16] == kFirstBaudCode) b[16] = first_baud_;
  QStringList bauds;
  // Starts the list at the type's first rate, so a list index is the stored code minus
  // first_baud_. With first_baud_ 4, a stored 6 selects index 2, and choosing index 2 writes 6.
  for (size_t i = first_baud_ - kFirstBaudCode; i < kBaudRateNames.size(); ++i) bauds << kBaudRateNames[i];
  QComboBox *baud = Combo(serial, 2158, bauds);
  // Done in int so that a code below the first one turns negative and selects nothing, as does one
  // past the end.
  const int selected = int(b[16]) - first_baud_;
  baud->setCurrentIndex(selected >= 0 && selected < baud->count() ? selected : -1);
  connect(baud, &QComboBox::activated, this, [this](int i) {
    if (i < 0) return;
    editor_.SetGroupBits(kParamExpert, 16, 0xFF, uint8_t(i + first_baud_));
    Changed();
  });
  serial_layout->addWidget(slp_);
  serial_layout->addWidget(debug_);
  serial_layout->addWidget(new QLabel("Baud Rate:", serial));
  serial_layout->addWidget(baud);
  layout->addWidget(serial);
  layout->addStretch();
  new common::ContextHelp(this, kExpertHelp, OptionsHelp());
}

// A null word means the delay has no name of its own, and the number is shown instead.
void UlmarCtrlOptExpert::ShowDelay(int delay) {
  const char *word = ResetDelayWord(delay);
  delay_label_->setText(word ? QString(word) : QString::number(delay));
}

// ---- Fibre ----

UlmarCtrlOptFibre::UlmarCtrlOptFibre(ControllerParamBlock &e, ControllerParamBlock &r, const OptionContext &c,
                                     std::function<void(bool)> a)
    : OptionBlockPage(e, r, c, std::move(a), "UlmarCtrlOptFibre") {
  auto *layout = new QVBoxLayout(this);
  ParamBytes &b = editor_.Edited();
  auto *top = new QGroupBox("Fibre Settings", this);
  auto *form = new QFormLayout(top);
  form->addRow(FieldBox(top, OptPage::Fibre, 2155, "Enable Node Name Retention"));
  QComboBox *latency = Combo(top, 834, {"Short", "Medium", "Long"});
  // Byte 19 packs two fields of two bits each. 0x24 gives latency 2, Long, and frame size bits 1.
  // Latency 3 has no entry and selects nothing.
  const int latency_bits = GetBits(b, 19, 0x30);
  latency->setCurrentIndex(latency_bits < 3 ? latency_bits : -1);
  QComboBox *frame = Combo(top, 793, {"2 KB", "512 Bytes", "1 KB"});
  frame->setCurrentIndex(FrameSizeIndex(GetBits(b, 19, 0x0C)));
  // The handlers store the list index itself as the field value, so the order of the texts above
  // is part of the stored format and must not be rearranged.
  for (auto [combo, mask] : {std::pair{latency, uint8_t(0x30)}, {frame, uint8_t(0x0C)}}) {
    connect(combo, &QComboBox::activated, this, [this, mask](int i) {
      if (i < 0) return; // nothing chosen: the bits stay
      editor_.SetGroupBits(kParamFibre, 19, mask, uint8_t(i));
      Changed();
    });
  }
  form->addRow("PCI Latency:", latency);
  form->addRow("Frame Size:", frame);
  layout->addWidget(top);

  auto *loops = new QGroupBox("Hard Loop IDs", this);
  auto *grid = new QGridLayout(loops);
  struct Ids {
    int box, edit, bar;
    const char *text;
  };
  constexpr Ids kIds[] = {{794, 796, 799, "Controller 0 Port 0"},
                          {817, 826, 822, "Controller 0 Port 1"},
                          {800, 809, 805, "Controller 1 Port 0"},
                          {827, 833, 831, "Controller 1 Port 1"}};
  for (size_t i = 0; i < 4; ++i) {
    const int byte = int(24 + i);
    LoopControls &l = loops_[i];
    l.box = CheckBox(loops, kIds[i].box, kIds[i].text);
    l.edit = new RangeEdit(loops, kIds[i].edit, 0, 125);
    // The bar changes only the edit's text; storing the number is left to the edit's valid
    // handler, which sets the bar in turn through SetBarQuietly.
    l.bar = OptionScrollBar(loops, kIds[i].bar, 0, 125, b[size_t(byte)] & 0x7F,
                            [this, i](int v) { loops_[i].edit->setText(QString::number(v)); });
    // The low seven bits are the loop ID and the top bit switches it on: 0x85 is ID 5, on. The
    // edit is filled before its valid and invalid handlers are set, so this doesn't count as a
    // change.
    l.edit->SetNumber(b[size_t(byte)] & 0x7F);
    const bool on = b[size_t(byte)] & 0x80;
    l.box->setChecked(on);
    l.edit->setEnabled(on);
    l.bar->setEnabled(on);
    l.edit->valid = [this, i, byte](int v) {
      SetBarQuietly(loops_[i].bar, v);
      editor_.SetGroupBits(kParamFibre, byte, 0x7F, uint8_t(v));
      Changed();
    };
    // Goes back to the ID now in the edited block, which is the last accepted one, and still
    // reports a change to the group.
    l.edit->invalid = [this, i, byte] {
      loops_[i].edit->SetNumber(editor_.Edited()[size_t(byte)] & 0x7F);
      editor_.NoteGroupChange(kParamFibre);
      Changed();
    };
    // Changes the top bit alone. Switching off 0x85 leaves 0x05, so the ID is still there when the
    // box is checked again.
    connect(l.box, &QCheckBox::clicked, this, [this, i, byte](bool checked) {
      loops_[i].edit->setEnabled(checked);
      loops_[i].bar->setEnabled(checked);
      editor_.SetGroupBits(kParamFibre, byte, 0x80, checked ? 1 : 0);
      Changed();
    });
    grid->addWidget(l.box, int(i), 0);
    grid->addWidget(l.edit, int(i), 1);
    grid->addWidget(l.bar, int(i), 2);
  }
  grid->setColumnStretch(2, 1);
  layout->addWidget(loops);
  layout->addStretch();
  // Link type 1 locks the boxes of port 1 on both controllers, rows 1 and 3.
  if (context_.link_type == 1) {
    loops_[1].box->setEnabled(false);
    loops_[3].box->setEnabled(false);
  }
  // Comes after the loop, which enables edits and bars by the stored bit; done earlier, the rows
  // of controller 1 would open again.
  if (!context_.PartnerControls()) {
    for (size_t i : {size_t(2), size_t(3)}) {
      loops_[i].box->setEnabled(false);
      loops_[i].edit->setEnabled(false);
      loops_[i].bar->setEnabled(false);
    }
  }
  new common::ContextHelp(this, kFibreHelp, OptionsHelp());
}

} // namespace san
