// The configuration commit's decisions without a connection: which modes
// expand an array instead of writing a configuration, when the write-back
// question is asked, and when the controller is reset after the write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clients/common/engine/config_snapshot.h"
#include "clients/san/engine/config_model.h"

namespace san {

// Firmware numbers the commit follows: up to 1810 every configuration
// write needs a reset; from 1862 a new-interface controller shows its
// initialisations in the modal long-operation dialog.
inline constexpr uint16_t kResetAlwaysFirmware = 1810;
inline constexpr uint16_t kModalLongOpFirmware = 1862;

// Modes 3, 7, 10 and 11 grow an array: the expansion request, no write.
bool IsExpansionCommit(int mode);

// WriteBackQuestionNeeded: a write-back box was switched on (mask), or a
// new planned logical drive in use has write-back.
bool WriteBackQuestionNeeded(uint32_t write_back_mask, const LogicalDriveTable &planned);

// ResetWanted: a new or opened configuration (modes 0, 4, 5) with a
// stripe size other than the one the controller runs with, or a chosen
// topology (selected 0-7; -1 none: the write keeps the topology) other
// than the controller's bits 4-6 (current; none when they could not be
// read, which counts as changed).
bool ResetWanted(int mode, uint32_t controller_stripe_kb, uint32_t applied_stripe_kb, int selected_topology,
                 std::optional<uint8_t> current_topology);
// ResetAfterWrite: every write up to firmware 1810, later ones when wanted.
bool ResetAfterWrite(uint16_t firmware_number, bool wanted);

// SameConfiguration: two reads of a controller found the same logical
// drives (their count and each drive in use) and the same devices.
bool SameConfiguration(const ConfigModel &a, const ConfigModel &b);

// What a controller holds and the box of a changed configuration: the
// same in both clients.
using common::ChangedConfigurationText;
using common::HeldConfiguration;

// MarkedInitializations: the numbers of the planned logical drives in use
// whose initialisation the plan asks for, in table order.
std::vector<uint32_t> MarkedInitializations(const LogicalDriveTable &planned);

// ResetFailedText: the box of a commit that wrote its configuration and
// whose controller reset then failed: written, not reset (reset_text, what
// a reset that showed no box of its own says; empty when it showed its
// refusal), and the marked initialisations that were not started.
std::string ResetFailedText(const std::string &reset_text, const std::vector<uint32_t> &not_started);

} // namespace san
