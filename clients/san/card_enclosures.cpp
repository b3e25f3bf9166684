#include "clients/san/card_enclosures.h"

namespace san {

// The enclosure report is read by its own module; until it is here no
// controller reports enclosures.
EnclosureSummary ReadEnclosureSummary(CServerConnection &) { return {}; }

} // namespace san
