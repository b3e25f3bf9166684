// The records of one server for programs without the Global Status view.
#include <algorithm>

#include "clients/san/card/card_model.h"

namespace san {

void ListedControllers::LoadControllers(int, std::span<const uint8_t> reply, const CServerConnection &) {
  // The 16-byte head's byte 8 counts the 4-byte entries after it; only
  // entries the reply holds count.
  combo_.clear();
  if (reply.size() < 16) return;
  const size_t count = std::min<size_t>(reply[8], (reply.size() - 16) / 4);
  for (size_t c = 0; c < count; ++c) combo_.push_back(uint8_t(c));
}

} // namespace san
