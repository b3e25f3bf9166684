// The form of the "Intelligent Battery Backup Unit" dialog (725) that both
// clients lay out alike: the battery's status fields, its status flags, the
// display units, the action radios and the buttons. Each client's CBbuDlg
// connects them and sends the commands through its own connection.
#pragma once

#include <array>
#include <cstdint>

#include "clients/common/engine/bbu_status.h"

class QCheckBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace common {

struct BbuForm {
  QLineEdit *threshold_edit = nullptr, *current = nullptr, *maximum = nullptr, *charge = nullptr,
            *version = nullptr, *type = nullptr;
  std::array<QCheckBox *, 6> flags{};
  QRadioButton *hours = nullptr, *minutes = nullptr;
  std::array<QRadioButton *, 5> actions{}; // in the order of kBbuFormActions
  QPushButton *refresh = nullptr, *apply = nullptr, *close = nullptr;
};

// The form's help pairs (control id, topic), ended by 0, 0.
extern const uint32_t kBbuHelpPairs[];

// The action each radio of the form selects.
extern const std::array<BbuAction, 5> kBbuFormActions;

// Lays the form out on dialog (its children, named "idc<id>").
BbuForm BuildBbuForm(QDialog &dialog);

// Shows status on the form: the times in hours or minutes (threshold is the
// value entered), every field empty when the status was not read, the
// flags, the chosen action and the controls' states c.
void ShowBbuForm(const BbuForm &form, const BbuStatus &status, bool status_read, uint16_t threshold, bool hours,
                 BbuAction action, const BbuControls &c);

} // namespace common
