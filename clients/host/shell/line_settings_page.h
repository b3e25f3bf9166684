// The Settings sheet's "Communication " page (Clineset): the serial line
// through which pagers are dialled. It works on its settings text of five
// numbers (settings_apply.h: FormatLineText) and never touches the port.
#pragma once

#include <QButtonGroup>
#include <string>

#include "clients/host/shell/settings_sheet.h"

class QComboBox;

namespace host {

class Clineset : public CSettingsPage {
public:
  explicit Clineset(CClientApp &app);

  void SetText(const std::string &text) { text_ = text; }
  const std::string &Text() const { return text_; }

  // Checks one radio per group and selects the rate from the text.
  void OnSetActive() override;
  // Writes the text from the controls.
  bool OnKillActive() override;

private:
  std::string text_;
  QComboBox *baud_;
  QButtonGroup port_, parity_, data_bits_, stop_bits_;
};

} // namespace host
