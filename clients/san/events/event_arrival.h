// What an arriving event does to the views: the view action of its
// definition applied to the controller's activity entry and the refresh
// marks of its batch.
#pragma once

#include <cstdint>

#include "clients/san/controller_activity.h"

namespace san {

// Refresh marks of a batch (m_nRefreshFlags).
inline constexpr uint32_t kRefreshServer = 1;     // probe the event's server again
inline constexpr uint32_t kRefreshController = 2; // redraw the controller window

// ApplyViewAction: action 1-18 of an event definition. entry is the
// controller's activity entry, none for a server the view does not list
// (only actions 1 and 2 then act). Actions 0, 10 and above 18 do nothing.
void ApplyViewAction(uint32_t action, CControllerActivity *entry, uint32_t &refresh_flags);

} // namespace san
