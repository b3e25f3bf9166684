// The classic dialog's sub-dialogs: Advanced (708), Expert (709) and
// Fibre (710) Controller Options.
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "clients/common/link/link_texts.h"
#include "clients/san/admin/ctrl_opt_classic.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/main_frame.h"

namespace san {
namespace {

// Pairs of control id and help topic, ended by a zero pair. An edit and its scroll bar share a
// topic: 718 and 720 both lead to 0x2184D.
constexpr uint32_t kAdvancedHelp[] = {725, 0x2184C, 728, 0x2184C, 718, 0x2184D, 720, 0x2184D, 722, 0x2184E,
                                      618, 0x2184F, 622, 0x21850, 626, 0x21851, 629, 0x21852, 634, 0x21853,
                                      2150, 0x21854, 733, 0x21855, 735, 0x21856, 2153, 0x21857, 730, 0x21858,
                                      716, 0x21859, 1, 0x2184A, 2, 0x2184B, 0, 0};
constexpr uint32_t kExpertHelp[] = {743, 0x2185A, 749, 0x2185B, 611, 0x2185C, 2279, 0x2185D, 761, 0x2185E,
                                    2154, 0x2185F, 754, 0x21860, 759, 0x21861, 757, 0x21862, 746, 0x21863,
                                    781, 0x21864, 784, 0x21865, 811, 0x21865, 171, 0x21866, 821, 0x21867,
                                    818, 0x21867, 2158, 0x21868, 1, 0x2184A, 2, 0x2184B, 0, 0};
constexpr uint32_t kFibreHelp[] = {2155, 0x21869, 834, 0x2186A, 793, 0x2186B, 794, 0x2186C, 796, 0x2186C,
                                   799, 0x2186C, 817, 0x2186D, 826, 0x2186D, 822, 0x2186D, 800, 0x2186E,
                                   809, 0x2186E, 805, 0x2186E, 827, 0x2186F, 833, 0x2186F, 831, 0x2186F,
                                   1, 0x2184A, 2, 0x2184B, 0, 0};

// Tests bit 2 of the capability word: 0x6 passes, 0x3 does not. Expert and Fibre use it to lock
// the controls that concern a partner controller.
bool PartnerControls() { return TheControllerDescription().ControllerCapabilityWord & 0x4; }

// A box bound to a member: it starts as member and changes it.
QCheckBox *Bound(QWidget *parent, int id, const char *text, bool &member, std::function<void()> touched) {
  QCheckBox *box = CheckBox(parent, id, text);
  box->setChecked(member);
  // The handler keeps a reference to member, which must therefore outlive the box; callers pass
  // fields of the dialog's own values_. The clicked signal comes from the user and not from
  // setChecked, so filling in the starting state does not count as a change.
  QObject::connect(box, &QCheckBox::clicked, box, [&member, touched](bool on) {
    member = on;
    touched();
  });
  return box;
}

} // namespace

// Common start of the three dialogs: it reads the controller's record before the derived
// constructor runs. On failure it shows the error box itself and leaves loaded_ false; the derived
// constructors then return without building controls, and the caller must test Loaded() before
// running the dialog.
OldOptionsDialog::OldOptionsDialog(QWidget *parent, const char *name, const char *title) : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(title);
  CClientApp &app = App();
  if (app.m_pFrame) type_code_ = app.m_pFrame->GetCurrentControllerType();
  loaded_ = ReadOldRecord(app.Connection(), record_) == 0;
  if (!loaded_) app.ShowBox(common::texts::kConnectError, plat::BoxIcon::Error);
}

// Creates ok_ and Cancel and puts extra, if given, at the left end of the row. OK is not connected
// here, because each dialog stores different fields; a derived constructor has to call this first
// and connect ok_ to Finish afterwards.
void OldOptionsDialog::AddButtons(QLayout *into, QWidget *extra) {
  auto *row = new QHBoxLayout;
  if (extra) row->addWidget(extra);
  row->addStretch();
  ok_ = Named(new QPushButton("OK", this), 1);
  auto *cancel = Named(new QPushButton("Cancel", this), 2);
  ok_->setEnabled(false); // until the first change
  row->addWidget(ok_);
  row->addWidget(cancel);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Only a box layout can take the row; with another kind of layout the buttons would exist but
  // not be laid out.
  if (auto *box = qobject_cast<QBoxLayout *>(into)) box->addLayout(row);
}

// Must not run before AddButtons has created ok_. Changing a value back does not disable OK again,
// since no comparison with the record is made.
void OldOptionsDialog::Touched() { ok_->setEnabled(true); }

// Ends the dialog on OK. store copies the dialog's values into the record handed to it, and
// reset_rule compares two records to tell whether the controller needs a reset; RewriteOldRecord
// is given both. A non-zero result shows the error box and rejects the dialog, so the user's edits
// are dropped rather than offered for another try.
void OldOptionsDialog::Finish(const std::function<void(OldControllerParams &)> &store,
                              bool (*reset_rule)(const OldControllerParams &, const OldControllerParams &)) {
  CClientApp &app = App();
  if (RewriteOldRecord(app.Connection(), store, reset_rule) != 0) {
    app.ShowBox(common::texts::kConnectError, plat::BoxIcon::Error);
    reject();
    return;
  }
  accept();
}

// ---- Advanced (708) ----

CAdvancedControllerOptionsDlg::CAdvancedControllerOptionsDlg(QWidget *parent)
    : OldOptionsDialog(parent, "CAdvancedControllerOptionsDlg", "Advanced Controller Options") {
  // The base class has already reported the failed read; record_ must not be interpreted after it.
  if (!loaded_) return;
  values_ = ReadAdvanced(record_);
  auto *layout = new QVBoxLayout(this);
  // Shared by the limits and boxes of this dialog. Expert reads the controller's record anew when
  // it opens, so edits still pending here would not show there.
  auto touched = [this] {
    Touched();
    if (expert_) expert_->setEnabled(false); // Expert opens only before the first change
  };
  auto *limits = new QGroupBox("Limits", this);
  auto *grid = new QGridLayout(limits);
  // One row of edit and scroll bar. member points into values_, which lives as long as the dialog;
  // as_read keeps the number found at opening for use after invalid input.
  struct Limit {
    int edit, bar, low, high;
    int *member;
    int as_read;
    const char *text;
  };
  const Limit kLimits[] = {{718, 720, 1, 230, &values_.queue_limit, values_.queue_limit, "Queue Limit:"},
                           {725, 728, 64, 244, &values_.iops, values_.iops, "MAX IOPs:"}};
  int row = 0;
  for (const Limit &l : kLimits) {
    auto *edit = new RangeEdit(limits, l.edit, l.low, l.high);
    edit->SetNumber(*l.member);
    // The handlers copy the member pointer instead of capturing l, because kLimits is gone once
    // the constructor returns while the handlers run later.
    QScrollBar *bar = OptionScrollBar(limits, l.bar, l.low, l.high, *l.member, [edit, member = l.member, touched](int v) {
      edit->SetNumber(v);
      *member = v;
      touched();
    });
    edit->valid = [bar, member = l.member, touched](int v) {
      // The bar's own handler writes the number back into the edit, so typing moves the bar
      // through SetBarQuietly instead of a plain setValue.
      SetBarQuietly(bar, v);
      *member = v;
      touched();
    };
    // Invalid input returns to the number read at opening, not to the last valid one. With a queue
    // limit read as 100 and then dragged to 150, an invalid entry brings edit, bar and member back
    // to 100. OK keeps whatever state it had.
    edit->invalid = [edit, bar, member = l.member, as_read = l.as_read] {
      *member = as_read;
      SetBarQuietly(bar, as_read);
      edit->SetNumber(as_read);
    };
    grid->addWidget(new QLabel(l.text, limits), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(bar, row, 2);
    ++row;
  }
  grid->setColumnStretch(2, 1);
  layout->addWidget(limits);

  auto *boxes = new QGroupBox("Options", this);
  auto *box_grid = new QGridLayout(boxes);
  AdvancedOld &v = values_;
  // The positions matter: entries 1, 4 and 10 are locked by index below, so a box added in the
  // middle means changing those indexes too.
  QCheckBox *list[] = {
      Bound(boxes, 722, "Enable Conservative Cache Mode", v.conservative_cache, touched),
      Bound(boxes, 618, "Enable SAF-TE Use Of UPS", v.saf_te_ups, touched),
      Bound(boxes, 622, "Enable Restrict Reassign To One Block", v.restrict_reassign, touched),
      Bound(boxes, 626, "Enable Smart Large Host Transfers", v.smart_large, touched),
      Bound(boxes, 629, "Enable Elevator Ordering Of Device Queues", v.elevator, touched),
      Bound(boxes, 634, "Enable Coalesce Device Queues", v.coalesce, touched),
      Bound(boxes, 2150, "Enable Super Read Ahead (SRA)", v.super_read_ahead, touched),
      Bound(boxes, 733, "Enable True Verification Of Data", v.true_verify, touched),
      Bound(boxes, 735, "Enable WriteThrough Verify", v.write_through_verify, touched),
      Bound(boxes, 2153, "Enable Operational Fault Management", v.fault_management, touched),
      Bound(boxes, 730, "Disable Wide Transfer On Host", v.no_wide_host, touched)};
  int n = 0;
  for (QCheckBox *b : list) {
    // Fills two columns row by row: box 5 lands in row 2, column 1.
    box_grid->addWidget(b, n / 2, n % 2);
    ++n;
  }
  // Elevator ordering is shown as stored but cannot be changed on any controller type.
  list[4]->setEnabled(false);
  // Type 103 shows the SAF-TE setting without letting it be changed.
  if (type_code_ == 103) list[1]->setEnabled(false);
  // The wide transfer box is locked for type 99 and for 101 to 109; type 100 lies between them and
  // keeps it.
  list[10]->setEnabled(!(type_code_ == 99 || (type_code_ >= 101 && type_code_ <= 109)));
  layout->addWidget(boxes);
  expert_ = Named(new QPushButton("Expert..", this), 716);
  // Expert is a modal child with its own copy of the record and its own write. If its read failed,
  // its constructor has already shown the error, so it is simply not run.
  connect(expert_, &QPushButton::clicked, this, [this] {
    CExpertControllerOptionsDlg dialog(this);
    if (dialog.Loaded()) App().RunDialog(dialog);
  });
  AddButtons(layout, expert_);
  // values_ is copied into the record only at this point, so Cancel leaves nothing to undo.
  connect(ok_, &QPushButton::clicked, this,
          [this] { Finish([this](OldControllerParams &r) { StoreAdvanced(values_, r); }, AdvancedResetNeeded); });
  new common::ContextHelp(this, kAdvancedHelp, OptionsHelp());
}

// ---- Expert (709) ----

CExpertControllerOptionsDlg::CExpertControllerOptionsDlg(QWidget *parent)
    : OldOptionsDialog(parent, "CExpertControllerOptionsDlg", "Expert Controller Options") {
  if (!loaded_) return;
  values_ = ReadExpert(record_);
  ExpertOld &v = values_;
  auto touched = [this] { Touched(); };
  auto *layout = new QVBoxLayout(this);
  auto *boxes = new QGroupBox("Options", this);
  auto *grid = new QGridLayout(boxes);
  // These four boxes get names because their enabled state is set individually after the grid is
  // filled; the others are needed only in the list.
  QCheckBox *propagation = Bound(boxes, 611, "Enable Reset Propagation", v.reset_propagation, touched);
  QCheckBox *multi_port = Bound(boxes, 2279, "Enable Multi-port Reset", v.multi_port_reset, touched);
  QCheckBox *restore = Bound(boxes, 761, "Enable Auto Restore", v.auto_restore, touched);
  QCheckBox *raid5 = Bound(boxes, 2154, "Enable Left Symmetric RAID5 Algorithm", v.left_symmetric, touched);
  QCheckBox *list[] = {Bound(boxes, 743, "Enable Simplex No RSTCOM", v.simplex_no_rstcom, touched),
                       Bound(boxes, 749, "Enable Force Simplex", v.force_simplex, touched),
                       propagation,
                       multi_port,
                       restore,
                       raid5,
                       Bound(boxes, 754, "Enable Vendor Unique TUR Status", v.vendor_tur, touched),
                       Bound(boxes, 759, "Disable CC For Invalid LUN", v.no_cc_invalid_lun, touched),
                       Bound(boxes, 757, "Enable No Pause On Controller Not Ready", v.no_pause, touched),
                       Bound(boxes, 746, "Enable On Q Full Give Busy", v.busy_on_full, touched)};
  int n = 0;
  for (QCheckBox *b : list) {
    grid->addWidget(b, n / 2, n % 2);
    ++n;
  }
  // Reset propagation and multi-port reset are display only here, whatever the controller.
  propagation->setEnabled(false);
  multi_port->setEnabled(false);
  // The RAID5 algorithm can be changed only while the controller has no logical drives; a count of
  // 1 already locks it.
  raid5->setEnabled(TheControllerDescription().ControllerLogicalDriveCount == 0);
  layout->addWidget(boxes);

  auto *signal_group = new QGroupBox("Controller Present / Fault Signals", this);
  auto *signal_layout = new QHBoxLayout(signal_group);
  QCheckBox *present = CheckBox(signal_group, 781, "Enable");
  present->setChecked(v.fault_signals);
  QRadioButton *set_a = Radio(signal_group, 811, "Set A");
  QRadioButton *set_b = Radio(signal_group, 784, "Set B");
  // A stored set other than 1 or 2 leaves both buttons unchecked.
  set_a->setChecked(v.signal_set == 1);
  set_b->setChecked(v.signal_set == 2);
  set_a->setEnabled(present->isChecked());
  set_b->setEnabled(present->isChecked());
  // Switching the signals on opens the choice of set only for type 98, while switching them off
  // closes it for all types. The chosen set stays in values_ while the buttons are disabled.
  connect(present, &QCheckBox::clicked, this, [this, set_a, set_b](bool on) {
    values_.fault_signals = on;
    if (on && type_code_ == 98) {
      set_a->setEnabled(true);
      set_b->setEnabled(true);
    } else if (!on) {
      set_a->setEnabled(false);
      set_b->setEnabled(false);
    }
    Touched();
  });
  // Wires the two buttons alike: Set A stores 1, Set B stores 2, and each clears the other
  // explicitly. The init-captures copy the names from the structured binding, as the loop's tuple
  // no longer exists when a click arrives.
  for (auto [radio, other, set] : {std::tuple{set_a, set_b, 1}, {set_b, set_a, 2}}) {
    connect(radio, &QRadioButton::clicked, this, [this, radio = radio, other = other, set = set] {
      radio->setChecked(true);
      other->setChecked(false);
      values_.signal_set = set;
      Touched();
    });
  }
  signal_layout->addWidget(present);
  signal_layout->addWidget(set_a);
  signal_layout->addWidget(set_b);
  layout->addWidget(signal_group);

  auto *delay = new QGroupBox("Host Bus Reset Delay", this);
  auto *delay_layout = new QHBoxLayout(delay);
  auto *label = Named(new QLabel(delay), 2269);
  label->setMinimumWidth(70);
  // The ends of the range have words instead of numbers: 0 reads Disabled, 15 reads Immediate, and
  // 7 reads 7. The label is filled once by hand below, then follows the bar.
  auto show = [label](int d) { label->setText(d == 0 ? "Disabled" : d == 15 ? "Immediate" : QString::number(d)); };
  show(v.reset_delay);
  QScrollBar *bar = OptionScrollBar(delay, 171, 0, 15, v.reset_delay, [this, show](int d) {
    values_.reset_delay = d;
    show(d);
    Touched();
  });
  delay_layout->addWidget(bar, 1);
  delay_layout->addWidget(label);
  layout->addWidget(delay);

  auto *serial = new QGroupBox("Serial Port", this);
  auto *serial_layout = new QHBoxLayout(serial);
  QRadioButton *debug = Radio(serial, 821, "Debug");
  QRadioButton *slp = Radio(serial, 818, "SLP / VT100");
  debug->setChecked(v.usage == 1);
  // Any stored usage other than 1 is displayed as SLP, so the checked button alone does not prove
  // that 3 was stored.
  slp->setChecked(v.usage != 1);
  for (auto [radio, other, usage] : {std::tuple{debug, slp, 1}, {slp, debug, 3}}) {
    connect(radio, &QRadioButton::clicked, this, [this, radio = radio, other = other, usage = usage] {
      radio->setChecked(true);
      other->setChecked(false);
      values_.usage = usage;
      // Marks usage as picked by the user, which keeps a real choice distinct from the SLP button
      // being checked as the fallback display.
      values_.usage_chosen = true;
      Touched();
    });
  }
  QComboBox *speed = Combo(serial, 2158, {"2.4K", "4.8K", "9.6K", "19.2K"});
  // The codes run three ahead of the list: code 3 is entry 0, 2.4K, and code 6 is entry 3, 19.2K.
  // A code below 3 has no entry and shows an empty selection.
  speed->setCurrentIndex(v.speed_code >= 3 ? v.speed_code - 3 : -1);
  // The activated signal comes from a user's choice and not from setCurrentIndex, so displaying
  // the stored speed does not set speed_chosen. Choosing 9.6K, entry 2, stores code 5.
  connect(speed, &QComboBox::activated, this, [this](int i) {
    if (i < 0) return;
    values_.speed_code = i + 3;
    values_.speed_chosen = true;
    Touched();
  });
  serial_layout->addWidget(slp);
  serial_layout->addWidget(debug);
  serial_layout->addWidget(new QLabel("Speed:", serial));
  serial_layout->addWidget(speed);
  layout->addWidget(serial);

  // Has to follow the enabling above, or the set buttons could be opened again. With the present
  // box disabled, its click handler cannot reopen them later either.
  if (!PartnerControls()) {
    for (QWidget *w : std::initializer_list<QWidget *>{restore, present, set_a, set_b, bar}) w->setEnabled(false);
  }
  AddButtons(layout);
  connect(ok_, &QPushButton::clicked, this,
          [this] { Finish([this](OldControllerParams &r) { StoreExpert(values_, r); }, ExpertResetNeeded); });
  new common::ContextHelp(this, kExpertHelp, OptionsHelp());
}

// ---- Fibre (710) ----

CFibreControllerOptionsDlg::CFibreControllerOptionsDlg(QWidget *parent)
    : OldOptionsDialog(parent, "CFibreControllerOptionsDlg", "Fibre Controller Options") {
  if (!loaded_) return;
  values_ = ReadFibre(record_);
  auto *layout = new QVBoxLayout(this);
  auto *top = new QGroupBox("Fibre Settings", this);
  auto *form = new QFormLayout(top);
  form->addRow(Bound(top, 2155, "Enable Node Name Retention", values_.node_name, [this] { Touched(); }));
  QComboBox *latency = Combo(top, 834, {"Short", "Medium", "Long"});
  // A stored latency of 3 or more matches no entry, so the list shows nothing selected;
  // latency_chosen is set only once the user picks one.
  latency->setCurrentIndex(values_.latency < 3 ? values_.latency : -1);
  QComboBox *frame = Combo(top, 793, {"2 KB", "512 Bytes", "1 KB"});
  // The frame value is used directly as the list index, so the order of the entries is the coding:
  // 0 is 2 KB, 1 is 512 Bytes and 2 is 1 KB. Sorting the list by size would change what gets
  // stored.
  frame->setCurrentIndex(values_.frame);
  connect(latency, &QComboBox::activated, this, [this](int i) {
    if (i < 0) return;
    values_.latency = i;
    values_.latency_chosen = true;
    Touched();
  });
  connect(frame, &QComboBox::activated, this, [this](int i) {
    if (i < 0) return;
    values_.frame = i;
    values_.frame_chosen = true;
    Touched();
  });
  form->addRow("PCI Latency:", latency);
  form->addRow("Frame Size:", frame);
  layout->addWidget(top);

  auto *loops = new QGroupBox("Hard Loop IDs", this);
  auto *grid = new QGridLayout(loops);
  struct Ids {
    int box, edit, bar;
    const char *text;
  };
  // The row number is also the index into values_.ids and values_.enabled: controller times two
  // plus port, so controller 1 port 0 is row 2.
  constexpr Ids kIds[] = {{794, 796, 799, "Controller 0 Port 0"},
                          {817, 826, 822, "Controller 0 Port 1"},
                          {800, 809, 805, "Controller 1 Port 0"},
                          {827, 833, 831, "Controller 1 Port 1"}};
  const bool partner = PartnerControls();
  for (size_t i = 0; i < 4; ++i) {
    QCheckBox *box = CheckBox(loops, kIds[i].box, kIds[i].text);
    auto *edit = new RangeEdit(loops, kIds[i].edit, 0, 125);
    edit->SetNumber(values_.ids[i]);
    const int as_read = values_.ids[i];
    // i, edit and the other locals are captured by value because the handlers outlive this loop;
    // values_ is reached through this.
    QScrollBar *bar = OptionScrollBar(loops, kIds[i].bar, 0, 125, as_read, [this, i, edit](int v) {
      edit->SetNumber(v);
      values_.ids[i] = v;
      Touched();
    });
    edit->valid = [this, i, bar](int v) {
      SetBarQuietly(bar, v);
      values_.ids[i] = v;
      Touched();
    };
    // Goes back to the ID read at opening, even if a valid one was entered since: read 10, dragged
    // to 20, then invalid input gives 10 again.
    edit->invalid = [this, i, bar, edit, as_read] {
      values_.ids[i] = as_read;
      SetBarQuietly(bar, as_read);
      edit->SetNumber(as_read);
    };
    box->setChecked(values_.enabled[i]);
    edit->setEnabled(values_.enabled[i]);
    bar->setEnabled(values_.enabled[i]);
    // Clearing the box only locks the edit and bar. The ID stays in values_, so checking the box
    // again brings back the same number.
    connect(box, &QCheckBox::clicked, this, [this, i, edit, bar](bool on) {
      values_.enabled[i] = on;
      edit->setEnabled(on);
      bar->setEnabled(on);
      Touched();
    });
    // Rows 2 and 3 belong to controller 1 and are locked without partner controls. This must come
    // after the enabled states set from values_, which would otherwise unlock the edit and bar of
    // an enabled ID.
    if (i >= 2 && !partner) {
      box->setEnabled(false);
      edit->setEnabled(false);
      bar->setEnabled(false);
    }
    grid->addWidget(box, int(i), 0);
    grid->addWidget(edit, int(i), 1);
    grid->addWidget(bar, int(i), 2);
  }
  grid->setColumnStretch(2, 1);
  layout->addWidget(loops);
  AddButtons(layout);
  // The connection follows AddButtons because ok_ is created there; Finish receives the fibre
  // values together with the fibre reset rule.
  connect(ok_, &QPushButton::clicked, this,
          [this] { Finish([this](OldControllerParams &r) { StoreFibre(values_, r); }, FibreResetNeeded); });
  new common::ContextHelp(this, kFibreHelp, OptionsHelp());
}

} // namespace san
