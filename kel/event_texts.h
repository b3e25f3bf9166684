// Severity words and the cause and action texts that events of both row
// groups share. Internal to the event table.
#pragma once

// Holds string literals that live for the whole run, so the definition rows can keep plain
// pointers to them without owning or copying any text.
inline constexpr const char *kInformation = "Information";
inline constexpr const char *kWarning = "Warning";
inline constexpr const char *kSerious = "Serious";
inline constexpr const char *kError = "Error";
inline constexpr const char *kCritical = "Critical";

inline constexpr const char *kNone = "None.";
inline constexpr const char *kCauseRequestSense = "The physical disk returned sense data for a failed command.";
// The newline parts two separate actions, since an action text holds one recommendation per line;
// the last line has no newline after it.
inline constexpr const char *kActionCheckRestore =
    "Run a consistency check with restore.\n"
    "Contact your service representative.";
inline constexpr const char *kActionConsistencyCheck = "Run a consistency check on the logical drives.";
inline constexpr const char *kActionEnclosureManual = "Refer to the enclosure manufacturer's service manual.";
inline constexpr const char *kActionLoopId = "Give every device on the loop a loop ID of its own.";
inline constexpr const char *kActionRequestSense =
    "Read the sense data for the cause.\n"
    "If problem occurs frequently, replace the physical disk.";
