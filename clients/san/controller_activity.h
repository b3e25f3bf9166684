// rukcl's activity entries: the record both clients share.
#pragma once

#include "clients/common/engine/controller_activity.h"

namespace san {

using common::CControllerActivity;
using common::kLongOpConsistencyCheck;
using common::kLongOpOther;
using common::kLongOpRebuild;
using common::kLongOpShownOffset;
using common::kNoLongOperation;

} // namespace san
