// The serial line settings dialog of the alert channel (controls 517-524):
// port, baud rate, data bits, parity and stop bits lists and the three
// flow-control boxes. OK stores the choice into the channel's line
// settings; Cancel leaves them.
#pragma once

#include <QDialog>
#include <cstdint>
#include <span>

#include "clients/common/events/comm_line.h"

class QComboBox;
class QCheckBox;

namespace common {

// One entry of a list filled from labels: its label and its value.
struct ComboString {
  const char *label;
  uint32_t value;
};

// The labels and values of the baud, parity and stop-bits lists.
std::span<const ComboString> BaudRateStrings();
std::span<const ComboString> ParityStrings();   // None 0, Even 2, Odd 1, Mark 3, Space 4
std::span<const ComboString> StopBitsStrings(); // "1" 0, "1.5" 1, "2" 2

// FillComboFromStrings: one entry per label with its value as item data;
// the entry whose value is current is selected (none when no value is).
void FillComboFromStrings(QComboBox *combo, std::span<const ComboString> strings, uint32_t current);

class CommSettingsDialog : public QDialog {
public:
  explicit CommSettingsDialog(QWidget *parent = nullptr);

  // CommSettingsDlgInit: fills the lists from line; the port list is
  // disabled while the port is open.
  void Init(const CommLineSettings &line, bool connected);
  // CommSettingsDlgStore: the settings chosen (port = entry + 1, data
  // bits = entry + 5, the lists' values, the flow boxes as bits 0-2).
  CommLineSettings Store() const;

private:
  QComboBox *port_, *baud_, *data_bits_, *parity_, *stop_bits_;
  QCheckBox *dtr_dsr_, *rts_cts_, *xon_xoff_;
};

// ShowCommDialog: shows the dialog for the channel's line settings and
// stores them on OK. QDialog::Accepted or QDialog::Rejected.
int ShowCommDialog(QWidget *parent);

} // namespace common
