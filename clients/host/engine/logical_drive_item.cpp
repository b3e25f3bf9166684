#include "clients/host/engine/logical_drive_item.h"

#include "clients/host/engine/controller_config.h"

namespace host {

void CLogDrvItem::CopyFrom(const CLogDrvItem &other) {
  number = other.number;
  size = other.size;
  raw_size = other.raw_size;
  raid = other.raid;
  initialise = other.initialise;
  write_policy = other.write_policy;
  stripe_kb = other.stripe_kb;
  cache_line_kb = other.cache_line_kb;
  spans = other.spans;
  state = other.state;
  is_new = other.is_new;
  selected = other.selected;
}

int CLogDrvItem::GetArrayFlag() const { return owner ? int(owner->shared_channel) : 0; }

int CLogDrvItem::GetStateBitmap() const {
  // Bitmap ids by selected x 5 + state. The table has no state 5 ("other"):
  // such rows take the state-3 icon rather than the next row's.
  static constexpr std::array<int, 10> kIcons = {229, 235, 232, 230, 233, 257, 308, 309, 307, 310};
  if (state < 0) return 0;
  const int column = state > 4 ? 3 : state;
  return kIcons[size_t((selected ? 5 : 0) + column)];
}

} // namespace host
