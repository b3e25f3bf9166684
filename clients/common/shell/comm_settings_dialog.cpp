/*
 * Edits the serial line settings in a modal dialog. The constructor only builds the controls; Init
 * must follow to fill the lists and select the current values, and Store reads the selection back
 * into a CommLineSettings. Baud rate, parity and stop bits travel as item data, port and data bits
 * as list positions. ShowCommDialog runs that sequence on the shared channel's line and writes it
 * back only after OK.
 */
#include "clients/common/shell/comm_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "clients/common/events/comm_channel.h"

namespace common {
namespace {

constexpr ComboString kBauds[] = {{"110", 110},     {"300", 300},     {"1200", 1200},   {"2400", 2400},
                                  {"4800", 4800},   {"9600", 9600},   {"19200", 19200}, {"38400", 38400},
                                  {"57600", 57600}, {"115200", 115200}};
// The values are not the list positions: Odd stands third but is 1, so selections go by the item's
// value.
constexpr ComboString kParities[] = {{"None", 0}, {"Even", 2}, {"Odd", 1}, {"Mark", 3}, {"Space", 4}};
constexpr ComboString kStopBits[] = {{"1", 0}, {"1.5", 1}, {"2", 2}};

template <typename W> W *Named(W *widget, const char *name) {
  widget->setObjectName(name);
  return widget;
}

// With nothing selected, currentData is an invalid QVariant and this gives 0.
uint8_t SelectedValue(const QComboBox *combo) { return uint8_t(combo->currentData().toUInt()); }

} // namespace

std::span<const ComboString> BaudRateStrings() { return kBauds; }
std::span<const ComboString> ParityStrings() { return kParities; }
std::span<const ComboString> StopBitsStrings() { return kStopBits; }

void FillComboFromStrings(QComboBox *combo, std::span<const ComboString> strings, uint32_t current) {
  combo->clear();
  combo->setCurrentIndex(-1);
  for (const ComboString &s : strings) {
    combo->addItem(QString::fromLatin1(s.label), QVariant::fromValue(s.value));
    // The item just added is the last, hence count() - 1.
    if (s.value == current) combo->setCurrentIndex(combo->count() - 1);
  }
}

CommSettingsDialog::CommSettingsDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle("Communication Settings");
  auto *form = new QFormLayout;
  form->addRow("Port", port_ = Named(new QComboBox, "idc517"));
  form->addRow("Baud Rate", baud_ = Named(new QComboBox, "idc518"));
  form->addRow("Data Bits", data_bits_ = Named(new QComboBox, "idc519"));
  form->addRow("Parity", parity_ = Named(new QComboBox, "idc520"));
  form->addRow("Stop Bits", stop_bits_ = Named(new QComboBox, "idc521"));
  form->addRow(dtr_dsr_ = Named(new QCheckBox("DTR/DSR"), "idc522"));
  form->addRow(rts_cts_ = Named(new QCheckBox("RTS/CTS"), "idc523"));
  form->addRow(xon_xoff_ = Named(new QCheckBox("XON/XOFF"), "idc524"));
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  // The controls were made without a parent; joining form to the dialog's layout makes them the
  // dialog's children, which it then deletes.
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CommSettingsDialog::Init(const CommLineSettings &line, bool connected) {
  port_->clear();
  for (int n = 1; n <= kListedCommPorts; ++n) port_->addItem(QString::fromStdString(CommPortName(n)));
  // Port n sits at index n - 1, so port 3 selects index 2; a port outside the list selects
  // nothing.
  port_->setCurrentIndex(line.port >= 1 && line.port <= kListedCommPorts ? line.port - 1 : -1);
  // While connected the port is fixed; the other settings stay editable.
  port_->setEnabled(!connected);
  FillComboFromStrings(baud_, kBauds, line.baud);
  FillComboFromStrings(parity_, kParities, line.parity);
  FillComboFromStrings(stop_bits_, kStopBits, line.stop_bits);
  data_bits_->clear();
  for (int bits = 5; bits <= 8; ++bits) data_bits_->addItem(QString::number(bits));
  data_bits_->setCurrentIndex(line.data_bits >= 5 && line.data_bits <= 8 ? line.data_bits - 5 : -1);
  // flow packs one bit per box: 5 means DTR/DSR and XON/XOFF without RTS/CTS.
  dtr_dsr_->setChecked(line.flow & 1);
  rts_cts_->setChecked(line.flow & 2);
  xon_xoff_->setChecked(line.flow & 4);
}

CommLineSettings CommSettingsDialog::Store() const {
  CommLineSettings line;
  // Index -1, nothing selected, stores port 0 here and 4 data bits below; Init treats both as out
  // of range and again selects nothing.
  line.port = uint8_t(port_->currentIndex() + 1);
  line.baud = baud_->currentData().toUInt();
  line.parity = SelectedValue(parity_);
  line.data_bits = uint8_t(data_bits_->currentIndex() + 5);
  line.stop_bits = SelectedValue(stop_bits_);
  line.flow = uint8_t((dtr_dsr_->isChecked() ? 1 : 0) | (rts_cts_->isChecked() ? 2 : 0) |
                      (xon_xoff_->isChecked() ? 4 : 0));
  return line;
}

int ShowCommDialog(QWidget *parent) {
  CommChannel &channel = TheCommChannel();
  CommSettingsDialog dialog(parent);
  dialog.Init(channel.line, channel.connected.load() != 0);
  if (dialog.exec() != QDialog::Accepted) return QDialog::Rejected;
  channel.line = dialog.Store();
  return QDialog::Accepted;
}

} // namespace common
