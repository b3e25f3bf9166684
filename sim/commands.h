// The simulated controller's command table. Every command a controller
// answers is one row, keyed by its kind and code: new-interface commands by
// sub-opcode (whichever path carried them), old-interface commands by
// opcode (the 0x20 wrapper), and SCSI commands relayed to a device by CDB
// opcode (the 0x21 wrapper). Each group of rows lives in a file of its own
// (cmd_*.cpp) and is listed once in commands.cpp; a command without a row
// is refused with kUnhandled.
#pragma once

#include "sim/model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

// Native statuses of the controller (bit 15 set); a refusal travels as a
// check condition with vendor sense key 9 and the status in sense bytes 12-13.
namespace st {
inline constexpr uint16_t kNoGroup = 0x8002, kUnhandled = 0x8104, kNoSense = 0x8105, kBusy = 0x8106,
                          kBadParameter = 0x8109, kNoMoreDevices = 0x8124, kNoSuchAddress = 0x812A,
                          kAlreadyLocked = 0x8181, kNotLocked = 0x8185;
}

enum class CommandKind { NewInterface, OldInterface, ScsiRelay };

// The store of the fibre connection record (scenario "fibre_connection").
inline constexpr const char *kFibreConnectionStore = "fibre_connection";

struct CommandContext {
  CommandContext(Host &h, Controller &c, Unit &u, uint64_t now) : host(h), controller(c), unit(u), nowMs(now) {}
  Host &host;
  Controller &controller;
  Unit &unit;
  uint64_t nowMs;
  std::array<uint8_t, 64> mailbox{};  // new interface: the command block (channel already masked)
  std::array<uint8_t, 16> cdb{};      // old interface and relays: the CDB as received
  Address device;                     // relays: the addressed device
  std::span<const uint8_t> dataOut;   // data sent to the controller
  uint32_t allocation = 0;            // bytes the caller takes back
  std::vector<uint8_t> dataIn;        // the whole answer; cut to allocation by the caller
  uint16_t status = 0;                // 0, or a native status
  // Relays: the device's own check condition, fixed-format sense (SPC).
  std::optional<std::array<uint8_t, 18>> deviceSense;
  bool changed = false;               // the command changed what the state file keeps
  // Bytes the journal keeps beside the command (kind "note"): what a
  // command did that its mailbox does not show, such as a stored chunk.
  std::vector<uint8_t> note;
};

using CommandHandler = void (*)(CommandContext &);

struct CommandRow {
  CommandKind kind;
  uint8_t code;
  const char *name;
  CommandHandler run;
  // Run when the command is refused, by its handler or by an injected
  // failure in its place (none: nothing to undo).
  CommandHandler refused = nullptr;
};

// The row for a command, or nullptr.
const CommandRow *findCommand(CommandKind kind, uint8_t code);

// Row groups, one per file.
std::span<const CommandRow> infoCommands();   // cmd_info.cpp: 1, 3, 5, 129, 208, 215
std::span<const CommandRow> eventCommands();  // cmd_events.cpp: 13, 15, 17, 21
std::span<const CommandRow> relayCommands();  // cmd_relay.cpp: old 0x0C; TEST UNIT READY, FORMAT UNIT, INQUIRY, MODE SELECT(6), MODE SENSE(6), READ CAPACITY(10)
std::span<const CommandRow> controllerCommands();  // cmd_controller.cpp: 12, 25-27, 154, 172, 175, 209, 210
std::span<const CommandRow> zovaCommands();        // cmd_zova.cpp: old 0x2A
std::span<const CommandRow> sanMapCommands();      // cmd_san_maps.cpp: 171, 211, 212; old 0x58, 0x59, 0xD1-0xD3
std::span<const CommandRow> partnerCommands();     // cmd_partner.cpp: 144, 168, 169; old 81, 83
std::span<const CommandRow> subsystemCommands();   // cmd_subsystem.cpp: 112, 113; old 0x70, 0x71
std::span<const CommandRow> oldCommands();  // cmd_old.cpp: old 0x05-0x07, 0x14, 0x3C, 0x3D, 0x49, 0x55, 0x57, 0x60, 0x61, 0x67, 0x69, 0x6A
std::span<const CommandRow> configCommands();  // cmd_config.cpp: 130, 192, 193, 196-199, 202-204
std::span<const CommandRow> deviceCommands();  // cmd_devices.cpp: 134, 135, 138, 139, 146-148, 155, 200, 201, 206, 207, 216, 217, 224
std::span<const CommandRow> deviceOpCommands();  // cmd_device_ops.cpp: 136, 137, 140, 141; old 0x16, 0x1C, 0x1F, 0x44, 0xD4
std::span<const CommandRow> lockCommands();      // cmd_lock.cpp: 2, 4
std::span<const CommandRow> mapCommands();       // cmd_maps.cpp: 14, 16
std::span<const CommandRow> imageCommands();     // cmd_images.cpp: 44-46; old 33, 34
std::span<const CommandRow> sesCommands();       // cmd_ses.cpp: 173, 174

// True (status set) when the controller's configuration lock refuses the
// new-interface command: it changes the controller and names another holder.
bool lockRefuses(CommandContext &c);

// Refuses the command being run: returns status and keeps why (a string
// literal) for the journal entry of the command, so a refusal names its
// reason. The reason of a command that ends well is dropped.
uint16_t refuse(uint16_t status, const char *why);
// Takes the reason kept since the last take (nullptr: none).
const char *takeRefusalReason();

// Mailbox helpers.
uint16_t mailboxU16(const CommandContext &c, size_t offset);
Address mailboxDevice(const CommandContext &c);  // LUN 16, target 17, channel 18
} // namespace sim
