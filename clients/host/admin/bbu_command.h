// kiv2cl's battery dialogs without widgets: which actions the command
// dialog (725) offers, the threshold it sends, and the gauge dialog's
// (624) whole-hour threshold and typed hours.
#pragma once

#include <cstdint>
#include <string>

#include "clients/common/engine/bbu_status.h"

namespace host {

// The command dialog's action radios and Apply. Only the threshold can be
// chosen (once a status was read); recondition, discharge and fast charge
// are never offered here, and Stop only while a reconditioning runs.
common::BbuControls HostBbuControlStates(const common::BbuStatus &status, bool status_read, common::BbuAction action);

// The threshold the command dialog sends for the one entered: at most the
// maximum power, and at most 12000 minutes when the maximum is above 11999.
uint16_t ThresholdToSend(uint16_t entered_minutes, uint16_t maximum_minutes);

// The unit word after a time text: " hours" or " minutes".
const char *BbuUnitWord(bool hours);

// The gauge dialog's threshold edit: the typed text as whole hours, below
// 0 replaced by 0 and above max_hours by max_hours; -1 when the text does
// not read as a number (the edit is left as typed).
int ClampGaugeHours(const std::string &typed, int max_hours);

} // namespace host
