#include "clients/host/shell/line_settings_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdio>

#include "clients/common/shell/comm_settings_dialog.h"
#include "clients/host/shell/settings_controls.h"

namespace host {
namespace {

constexpr uint32_t kHelpContext = 0x200C4; // dialog 196
constexpr uint32_t kHelp[] = {298, kHelpContext, 314, kHelpContext, 315, kHelpContext, 316, kHelpContext,
                              303, kHelpContext, 74,  kHelpContext, 300, kHelpContext, 301, kHelpContext,
                              302, kHelpContext, 304, kHelpContext, 305, kHelpContext, 306, kHelpContext,
                              307, kHelpContext, 308, kHelpContext, 309, kHelpContext, 310, kHelpContext,
                              311, kHelpContext, 312, kHelpContext, 313, kHelpContext, 317, kHelpContext,
                              0,   0};

// One radio of a group: its label, control id and the value it stands for.
struct Radio {
  const char *label;
  int id;
  int value;
};
constexpr Radio kStopBits[] = {{"1", 314, 0}, {"1.5", 315, 1}, {"2", 316, 2}};
// "NONE", then each port the line settings list by name (COM1-COM4 and
// TELNET): the radio's id by the port number.
constexpr int kNoPortId = 303;
constexpr int kPortIds[common::kListedCommPorts] = {74, 300, 301, 302, 317};
constexpr Radio kParities[] = {{"NONE", 304, 0}, {"Even", 305, 2}, {"Odd", 306, 1}, {"Mark", 307, 3}, {"Space", 308, 4}};
constexpr Radio kDataBits[] = {{"4", 309, 4}, {"5", 310, 5}, {"6", 311, 6}, {"7", 312, 7}, {"8", 313, 8}};

void AddRadio(QVBoxLayout *layout, QButtonGroup &group, const QString &label, int id, int value) {
  auto *button = NamedControl(new QRadioButton(label), id);
  group.addButton(button, value);
  layout->addWidget(button);
}

template <size_t N> QGroupBox *RadioGroup(const char *title, const Radio (&radios)[N], QButtonGroup &group) {
  auto *box = new QGroupBox(title);
  auto *layout = new QVBoxLayout(box);
  for (const Radio &r : radios) AddRadio(layout, group, r.label, r.id, r.value);
  return box;
}

QGroupBox *PortGroup(QButtonGroup &group) {
  auto *box = new QGroupBox("Port");
  auto *layout = new QVBoxLayout(box);
  AddRadio(layout, group, "NONE", kNoPortId, 0);
  for (int port = 1; port <= common::kListedCommPorts; ++port)
    AddRadio(layout, group, QString::fromStdString(common::CommPortName(port)), kPortIds[port - 1], port);
  return box;
}

// The port number at the head of a settings text; 0 when none reads.
int PortOfText(const std::string &text) {
  int port = 0;
  std::sscanf(text.c_str(), "%d", &port);
  return port;
}

// Checks the radio of value, or fallback's when no radio has it (-1: none).
void CheckValue(QButtonGroup &group, int value, int fallback) {
  QAbstractButton *button = group.button(value);
  if (!button && fallback >= 0) button = group.button(fallback);
  if (button) {
    button->setChecked(true);
    return;
  }
  group.setExclusive(false);
  for (QAbstractButton *b : group.buttons()) b->setChecked(false);
  group.setExclusive(true);
}

} // namespace

Clineset::Clineset(CClientApp &app) : CSettingsPage(app, kHelp) {
  setObjectName("Clineset");
  baud_ = NamedControl(new QComboBox, 298);
  baud_->setEditable(true);
  for (const common::ComboString &rate : common::BaudRateStrings()) baud_->addItem(rate.label);
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Baud Rate"), 0, 0);
  grid->addWidget(baud_, 0, 1);
  grid->addWidget(PortGroup(port_), 1, 0);
  grid->addWidget(RadioGroup("Parity", kParities, parity_), 1, 1);
  grid->addWidget(RadioGroup("Data Bits", kDataBits, data_bits_), 1, 2);
  grid->addWidget(RadioGroup("Stop Bits", kStopBits, stop_bits_), 1, 3);
  grid->setRowStretch(2, 1);
}

void Clineset::OnSetActive() {
  int port = 0, rate = -1, parity = 0, data_bits = 8, stop_bits = 0;
  std::sscanf(text_.c_str(), "%d,%d,%d,%d,%d", &port, &rate, &parity, &data_bits, &stop_bits);
  // A port no radio stands for (another tool's number above TELNET's)
  // checks none; leaving the page keeps it.
  CheckValue(port_, port, -1);
  CheckValue(parity_, parity >= 1 && parity <= 4 ? parity : 0, 0);
  CheckValue(data_bits_, data_bits >= 4 && data_bits <= 7 ? data_bits : 8, 8);
  CheckValue(stop_bits_, stop_bits, -1);
  // A rate that is none of the ten selects nothing.
  baud_->setCurrentIndex(rate >= 0 && rate < int(common::BaudRateStrings().size()) ? rate : -1);
}

bool Clineset::OnKillActive() {
  const int port = port_.checkedId() >= 0 ? port_.checkedId() : PortOfText(text_);
  // Typed text that is no list item counts as no choice.
  const int rate = baud_->findText(baud_->currentText()) == baud_->currentIndex() ? baud_->currentIndex() : -1;
  const int parity = parity_.checkedId() >= 0 ? parity_.checkedId() : 4;
  const int data_bits = data_bits_.checkedId() >= 4 && data_bits_.checkedId() <= 7 ? data_bits_.checkedId() : 8;
  const int stop_bits = stop_bits_.checkedId() == 0 || stop_bits_.checkedId() == 1 ? stop_bits_.checkedId() : 2;
  char text[128];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d", port, rate, parity, data_bits, stop_bits);
  text_ = text;
  return true;
}

} // namespace host
