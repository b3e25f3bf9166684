/*
 * Builds the battery dialog's widgets and later writes a status into them. BuildBbuForm creates
 * the controls, the flags and radios from tables, and returns their pointers in a BbuForm;
 * ShowBbuForm takes that form and can refresh it repeatedly. Array position ties the parts
 * together: flag i follows kFlagBoxes[i], and radio i follows kActionRadios[i], kBbuFormActions[i]
 * and the i-th enable state, so these orders must change together. No signals are connected here.
 */
#include "clients/common/shell/bbu_form.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace common {
namespace {

template <typename T> T *Named(T *w, int id) {
  w->setObjectName(QString("idc%1").arg(id));
  return w;
}

QLineEdit *Field(int id, QWidget *parent, bool editable = false) {
  auto *edit = Named(new QLineEdit(parent), id);
  edit->setReadOnly(!editable);
  edit->setMaxLength(63);
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("00000.00") + 16);
  return edit;
}

struct FlagBox {
  int id;
  const char *text;
  uint8_t bit;
};
constexpr std::array<FlagBox, 6> kFlagBoxes = {{{627, "Low Power Alarm", kBbuLowPowerAlarm},
                                                {630, "Never Reconditioned", kBbuNeverReconditioned},
                                                {623, "Reconditioning Needed", kBbuReconditionNeeded},
                                                {612, "Reconditioning Active", kBbuReconditioning},
                                                {635, "Fast Charging Active", kBbuFastCharging},
                                                {619, "Discharging Active", kBbuDischarging}}};

struct ActionRadio {
  int id;
  const char *text;
};
constexpr std::array<ActionRadio, 5> kActionRadios = {{{2283, "Set Low Power Threshold"},
                                                       {2282, "Recondition Battery"},
                                                       {2284, "Discharge Battery"},
                                                       {2296, "Fast Charge"},
                                                       {2285, "Stop Recondition"}}};

} // namespace

// Holds one pair for each control BuildBbuForm names; a pair added for a new control must stand
// before the closing 0, 0.
const uint32_t kBbuHelpPairs[] = {2293, 0x20D00, 591,  0x20D01, 592,  0x20D02, 594,  0x20D03, 2288, 0x20D04, 785,
                                   0x20D05, 2295, 0x20D06, 596,  0x20D07, 597,  0x20D08, 612,  0x20D09, 619,  0x20D0A,
                                   623,  0x20D0B, 627,  0x20D0C, 630,  0x20D0D, 635,  0x20D15, 2282, 0x20D0E, 2283,
                                   0x20D0F, 2284, 0x20D10, 2296, 0x20D11, 2285, 0x20D12, 2294, 0x20D13, 2,    0x20D14,
                                   0,    0};

const std::array<BbuAction, 5> kBbuFormActions = {BbuAction::kSetThreshold, BbuAction::kRecondition,
                                                  BbuAction::kDischarge, BbuAction::kFastCharge, BbuAction::kStop};

// The widgets belong to dialog through their Qt parents, so the returned pointers are valid only
// while it lives. dialog must not have a layout yet, as this function installs its own.
BbuForm BuildBbuForm(QDialog &dialog) {
  BbuForm f;
  auto *layout = new QVBoxLayout(&dialog);
  auto *top = new QHBoxLayout;
  auto *status = new QGroupBox("Battery Status", &dialog);
  auto *rows = new QFormLayout(status);
  f.current = Field(591, status);
  f.maximum = Field(592, status);
  f.threshold_edit = Field(2293, status, true);
  f.charge = Field(594, status);
  f.type = Field(596, status);
  f.version = Field(597, status);
  rows->addRow("Current Power:", f.current);
  rows->addRow("Maximum Power:", f.maximum);
  rows->addRow("Low Power Alarm Threshold:", f.threshold_edit);
  rows->addRow("Charge Level (%):", f.charge);
  rows->addRow("Battery Type:", f.type);
  rows->addRow("Version:", f.version);
  top->addWidget(status);
  auto *flags = new QGroupBox("Status Flags", &dialog);
  auto *flag_layout = new QVBoxLayout(flags);
  for (size_t i = 0; i < kFlagBoxes.size(); ++i) {
    f.flags[i] = Named(new QCheckBox(kFlagBoxes[i].text, flags), kFlagBoxes[i].id);
    f.flags[i]->setEnabled(false); // shown only
    flag_layout->addWidget(f.flags[i]);
  }
  top->addWidget(flags);
  layout->addLayout(top);

  auto *units = new QGroupBox("Display Units", &dialog);
  auto *unit_layout = new QHBoxLayout(units);
  // Qt makes radios with the same parent exclusive, so sharing units as parent is what keeps just
  // one of the pair checked.
  f.minutes = Named(new QRadioButton("Minutes", units), 785);
  f.hours = Named(new QRadioButton("Hours", units), 2288);
  unit_layout->addWidget(f.minutes);
  unit_layout->addWidget(f.hours);
  layout->addWidget(units);

  auto *actions = new QGroupBox("Actions", &dialog);
  auto *action_layout = new QGridLayout(actions);
  for (size_t i = 0; i < kActionRadios.size(); ++i) {
    f.actions[i] = Named(new QRadioButton(kActionRadios[i].text, actions), kActionRadios[i].id);
    // Without auto-exclusion Qt does not clear the other radios on a click; ShowBbuForm does it by
    // setting all five from the chosen action.
    f.actions[i]->setAutoExclusive(false); // "no action" shows as no radio checked
    // Fills two columns row by row: the fifth radio, i = 4, lands in row 2, column 0.
    action_layout->addWidget(f.actions[i], int(i / 2), int(i % 2));
  }
  layout->addWidget(actions);

  auto *buttons = new QHBoxLayout;
  f.refresh = Named(new QPushButton("Refresh", &dialog), 2295);
  f.apply = Named(new QPushButton("Apply", &dialog), 2294);
  f.close = Named(new QPushButton("Close", &dialog), 2);
  // An auto-default button becomes the default while it has the focus; switching that off leaves
  // Enter to Apply.
  f.refresh->setAutoDefault(false);
  f.close->setAutoDefault(false);
  f.apply->setDefault(true);
  buttons->addWidget(f.refresh);
  buttons->addStretch();
  buttons->addWidget(f.apply);
  buttons->addWidget(f.close);
  layout->addLayout(buttons);
  return f;
}

void ShowBbuForm(const BbuForm &f, const BbuStatus &status, bool status_read, uint16_t threshold, bool hours,
                 BbuAction action, const BbuControls &c) {
  const bool cleared = !status_read;
  auto time = [&](uint16_t minutes) {
    return cleared ? QString() : QString::fromStdString(FormatBbuTime(minutes, hours));
  };
  // setText replaces what is being typed and moves the cursor to the end, so the caller must have
  // taken the entered threshold before this call.
  f.threshold_edit->setText(time(threshold));
  f.current->setText(time(status.current_minutes));
  f.maximum->setText(time(status.maximum_minutes));
  f.charge->setText(cleared ? QString() : QString::number(status.charge));
  f.version->setText(cleared ? QString() : QString::number(status.version));
  f.type->setText(cleared ? QString() : BatteryTypeName(status.type));
  // The flags come from status even when it was not read; only the text fields are blanked.
  for (size_t i = 0; i < kFlagBoxes.size(); ++i) f.flags[i]->setChecked((status.flags & kFlagBoxes[i].bit) != 0);
  const bool enabled[] = {c.set_threshold, c.recondition, c.discharge, c.fast_charge, c.stop};
  for (size_t i = 0; i < f.actions.size(); ++i) {
    f.actions[i]->setEnabled(enabled[i]);
    // An action outside the table leaves all five radios unchecked.
    f.actions[i]->setChecked(kBbuFormActions[i] == action);
  }
  // Both calls are needed: Qt ignores unchecking the checked radio of an exclusive pair, so a
  // change from hours to minutes happens in the second call, which unchecks hours.
  f.hours->setChecked(hours);
  f.minutes->setChecked(!hours);
  f.apply->setEnabled(c.apply);
}

} // namespace common
