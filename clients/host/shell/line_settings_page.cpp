#include "clients/host/shell/line_settings_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdio>

#include "clients/host/shell/settings_controls.h"

namespace host {
namespace {

constexpr uint32_t kHelpContext = 0x200C4; // dialog 196
constexpr uint32_t kHelp[] = {298, kHelpContext, 314, kHelpContext, 315, kHelpContext, 316, kHelpContext,
                              303, kHelpContext, 74,  kHelpContext, 300, kHelpContext, 301, kHelpContext,
                              302, kHelpContext, 304, kHelpContext, 305, kHelpContext, 306, kHelpContext,
                              307, kHelpContext, 308, kHelpContext, 309, kHelpContext, 310, kHelpContext,
                              311, kHelpContext, 312, kHelpContext, 313, kHelpContext, 0,   0};

// One radio of a group: its label, control id and the value it stands for.
struct Radio {
  const char *label;
  int id;
  int value;
};
constexpr Radio kStopBits[] = {{"1", 314, 0}, {"1.5", 315, 1}, {"2", 316, 2}};
constexpr Radio kPorts[] = {{"NONE", 303, 0}, {"COM1", 74, 1}, {"COM2", 300, 2}, {"COM3", 301, 3}, {"COM4", 302, 4}};
constexpr Radio kParities[] = {{"NONE", 304, 0}, {"Even", 305, 2}, {"Odd", 306, 1}, {"Mark", 307, 3}, {"Space", 308, 4}};
constexpr Radio kDataBits[] = {{"4", 309, 4}, {"5", 310, 5}, {"6", 311, 6}, {"7", 312, 7}, {"8", 313, 8}};

template <size_t N> QGroupBox *RadioGroup(const char *title, const Radio (&radios)[N], QButtonGroup &group) {
  auto *box = new QGroupBox(title);
  auto *layout = new QVBoxLayout(box);
  for (const Radio &r : radios) {
    auto *button = NamedControl(new QRadioButton(r.label), r.id);
    group.addButton(button, r.value);
    layout->addWidget(button);
  }
  return box;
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
  for (uint32_t rate : kBaudRates) baud_->addItem(QString::number(rate));
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Baud Rate"), 0, 0);
  grid->addWidget(baud_, 0, 1);
  grid->addWidget(RadioGroup("Port", kPorts, port_), 1, 0);
  grid->addWidget(RadioGroup("Parity", kParities, parity_), 1, 1);
  grid->addWidget(RadioGroup("Data Bits", kDataBits, data_bits_), 1, 2);
  grid->addWidget(RadioGroup("Stop Bits", kStopBits, stop_bits_), 1, 3);
  grid->setRowStretch(2, 1);
}

void Clineset::OnSetActive() {
  int port = 0, rate = -1, parity = 0, data_bits = 8, stop_bits = 0;
  std::sscanf(text_.c_str(), "%d,%d,%d,%d,%d", &port, &rate, &parity, &data_bits, &stop_bits);
  CheckValue(port_, port >= 1 && port <= 4 ? port : 0, 0);
  CheckValue(parity_, parity >= 1 && parity <= 4 ? parity : 0, 0);
  CheckValue(data_bits_, data_bits >= 4 && data_bits <= 7 ? data_bits : 8, 8);
  CheckValue(stop_bits_, stop_bits, -1);
  // A rate that is none of the ten selects nothing.
  baud_->setCurrentIndex(rate >= 0 && rate < kBaudRateCount ? rate : -1);
}

bool Clineset::OnKillActive() {
  const int port = std::max(port_.checkedId(), 0);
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
