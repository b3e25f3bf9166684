// rukcl's names for the battery status rules both clients share
// (clients/common/engine/bbu_status.h).
#pragma once

#include "clients/common/engine/bbu_status.h"

namespace san {

using common::BatteryTypeName;
using common::BbuAction;
using common::BbuControls;
using common::BbuControlStates;
using common::BbuFailureText;
using common::BbuStatus;
using common::FormatBbuTime;
using common::kBbuDischarging;
using common::kBbuFastCharging;
using common::kBbuLowPowerAlarm;
using common::kBbuNeverReconditioned;
using common::kBbuNotInstalled;
using common::kBbuReconditioning;
using common::kBbuReconditionNeeded;
using common::kBbuStatusSize;
using common::ParseBbuStatus;
using common::ParsedThreshold;
using common::ParseThreshold;
using common::ThresholdInput;

} // namespace san
