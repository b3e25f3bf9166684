// Texts that many windows of kiv2cl build the same way: sizes, percent,
// yes/no, fixed-width fields, the proceed question and RAID level names.
// Each returns its own value, so any thread may call them.
#pragma once

#include "clients/common/engine/raid_arithmetic.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

std::string FormatKilobytes(unsigned value); // "%u KB"
std::string FormatMegabytes(unsigned value); // "%u MB"
std::string FormatBytes(unsigned value);     // "%u Bytes"
std::string FormatPercent(unsigned value);   // "%u%"

// "Yes" when flag is not 0, else "No".
const char *YesNoText(int flag);

// The first n bytes (n above 255 counts as 255) of a fixed-width field read
// as a text: up to the first zero byte, or all n bytes without one.
std::string FixedFieldToString(const uint8_t *bytes, size_t n);

// text followed by "\n\nDo you want to proceed?".
std::string AppendProceedQuestion(const std::string &text);
// The string table's text of id (empty when the table lacks it) followed
// by the question.
std::string LoadProceedQuestion(int string_id);

// "RAID 0" ... "RAID 9" ("RAID 0+1" for 6, "JBOD" for 7); "" for others.
using common::RaidLevelName;

// LoadHostString: the client's string table; "" for an id it lacks.
std::string LoadHostString(int string_id);

} // namespace host
