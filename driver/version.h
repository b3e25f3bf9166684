// The daemon's own version record and the version and date texts made
// from it for the global area.
#pragma once

#include <string>

#include "protocol/qrc_records.h"

namespace kiv {

// 5.00, build 12, 28 March 2002, platform 17 (which the event ring also
// stamps into every event).
inline constexpr proto::DriverVersion kDaemonVersion{0, 5, 0, 0x20, 0, 3, 28, 20, 2, 12, 17, 0};

// " 5.00-12": a blank, the major digit, a point, two minor digits, a dash,
// two build digits.
std::string format_version_text(const proto::DriverVersion &v);
// "Mar 28, 2002": the month's abbreviation (none outside 1-12), a blank,
// two day digits, a comma and a blank, two century and two year digits.
std::string format_date_text(const proto::DriverVersion &v);

} // namespace kiv
