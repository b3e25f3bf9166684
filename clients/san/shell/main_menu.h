// Menu 3 of rukcl's main frame, its toolbar buttons and accelerator table
// 3, as tables. Every item is a QAction named "idc<command id>" that runs
// its command through the application's command router.
#pragma once

#include <array>
#include <cstdint>

#include "clients/common/shell/command_tables.h"

namespace san {

using common::MenuItemRecord; // 32865 and 57664 get names at run time

inline constexpr std::array<const char *, 6> kMenuTitles = {"&File", "&View", "&Administration",
                                                            "Ad&vanced Functions", "&Window", "&Help"};

extern const std::array<MenuItemRecord, 33> kMainMenu;

// The toolbar's ten items: command ids, 0 for a separator.
inline constexpr std::array<uint32_t, 10> kToolbarItems = {32865, 32982, 0, 33000, 0, 32821, 32996, 0, 57667, 0};

using common::AcceleratorRecord;
extern const std::array<AcceleratorRecord, 10> kAccelerators;

} // namespace san
