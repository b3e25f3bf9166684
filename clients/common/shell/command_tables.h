// The records of a client's command tables: menu 3's items, the toolbar's
// buttons and accelerator table 3, that the main frame is built from
// (mdi_frame.h); and the framework's ids of the frame's bars.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace common {

// The framework's control ids of the frame's bars.
inline constexpr uint32_t kToolBarId = 59392;
inline constexpr uint32_t kStatusBarId = 59393;

struct MenuItemRecord {
  const char *menu; // the pop-up that holds it
  uint32_t id;      // 0: a separator
  const char *text; // "%s" stands for the product's title
};

struct AcceleratorRecord {
  const char *keys; // QKeySequence text
  uint32_t id;
};

// A client's command tables and the brand's names that go into them.
struct FrameTables {
  std::span<const char *const> menu_titles; // the menu bar's pop-ups, in order
  std::span<const MenuItemRecord> menu;
  std::span<const uint32_t> toolbar; // command ids, 0 for a separator
  std::span<const AcceleratorRecord> accelerators;
  std::span<const uint32_t> checkable = {}; // items that show a check mark
  // A pop-up named by items but not among the titles opens inside this one.
  const char *submenu_parent = nullptr;
  // The item and button of this id carry the wizard's name.
  uint32_t wizard_id = 0;
  std::string wizard_name = {};
  std::string product_title = {};
};

} // namespace common
