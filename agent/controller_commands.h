// The controller command layer: commands the agent asks of a controller
// itself, through kivdrvd's two pass-through requests, QRCIOC_USER_CMD
// (older firmware commands) and QRCIOC_USER_NCMD (new-interface commands,
// a `VQRCIOCTL_` sub-opcode in a 64-byte command block), and the enclosure
// status those commands return.
//
// Every command reports failure through its result; callers turn a failure
// into "no value" and never retry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "agent/driver_link.h"

namespace agent {

// Data direction of a command (record byte 13).
enum Direction : uint8_t { kDirNone = 0, kDirFromController = 1, kDirToController = 2 };

// Command byte of every new-interface block the agent sends.
constexpr uint8_t kNewInterfaceCommand = 0x20;

// New-interface sub-opcodes the agent sends.
enum SubOpcode : uint8_t {
  kGetControllerInfo = 1,        // VQRCIOCTL_GETCONTROLLERINFO, 1024 bytes
  kGetLogDevInfoValid = 3,       // VQRCIOCTL_GETLOGDEVINFOVALID, 256 bytes
  kGetSubsystemData = 112,       // VQRCIOCTL_GET_SUBSYSTEM_DATA, 12 bytes
  kGetGroupConfInfo = 204,       // VQRCIOCTL_GETGROUPCONFINFO, chunks of 4096 bytes
  kGetLogDevParameter = 206,     // VQRCIOCTL_GETLOGDEVPARAMETER, 16 bytes
  kGetControllerParameter = 208, // VQRCIOCTL_GETCONTROLLERPARAMETER, 128 bytes
  kGetEnvStatus = 215,           // VQRCIOCTL_GETENVSTATUS, 1024 bytes
};

// Older firmware opcodes the agent sends.
enum OldOpcode : uint8_t {
  kReadConfigFamily0 = 0x07,  // 3784 bytes
  kReadConfigFamily1 = 0x4E,  // 3108 bytes
  kReadConfigFamily2 = 0x61,  // 4468 bytes; with parameter 1, 4660 bytes (family 3)
  kReadBattery = 0x70,        // parameter 16, 12 bytes
};

// 1, 2 or 0 for a command: new interface by command byte and sub-opcode,
// older firmware by opcode.
uint8_t command_direction(bool new_interface, uint8_t command_byte, uint8_t opcode);

constexpr size_t kUserCmdRecordSize = 32;
constexpr size_t kNcmdRecordSize = 100;

using UserCmdRecord = std::array<uint8_t, kUserCmdRecordSize>;
using NcmdRecord = std::array<uint8_t, kNcmdRecordSize>;

// QRCIOC_USER_CMD record: data length at 4, controller 12, direction 13,
// opcode 16, parameters 18-20; everything else 0.
UserCmdRecord build_user_command(uint8_t controller, uint8_t opcode, std::array<uint8_t, 3> params, uint32_t length);

struct NewInterfaceCommand {
  uint8_t controller = 0;
  uint8_t sub_opcode = 0;
  uint32_t length = 0;                 // data bytes read or written
  uint8_t chunk = 0;                   // top byte of the block's data length
  uint8_t param52 = 0;                 // block byte 16: logical drive
  std::array<uint8_t, 10> params{};    // block bytes 22-31
};

// QRCIOC_USER_NCMD record: data length at 4, controller 8, direction 13;
// block from 36 with command byte 0x20 at 38, the data length (chunk in its
// top byte) at 40, param52 at 52, the sub-opcode at 57, params from 58.
NcmdRecord build_new_interface_command(const NewInterfaceCommand &command);

// Sends an older firmware command; data holds length bytes. The result:
// the request's result when not 0 (kLinkFailed among them), else the
// record's status word when not 0, else the command status.
uint32_t user_command(DriverLink &link, uint8_t controller, uint8_t opcode, std::array<uint8_t, 3> params,
                      uint8_t *data, uint32_t length);

// Sends a new-interface command; data holds command.length bytes. Same
// result rule. residue, when given, gets the record's u32 at byte 16 (the
// transfer residue: bit 31 set when more data follows; else the bytes not
// transferred).
uint32_t new_interface_command(DriverLink &link, const NewInterfaceCommand &command, uint8_t *data,
                               uint32_t *residue = nullptr);

// The bytes a read really returned, from its residue: length minus the
// residue when bit 31 is clear and the residue fits, else length.
uint32_t bytes_returned(uint32_t length, uint32_t residue);

// ---- Enclosure status (VQRCIOCTL_GETENVSTATUS).

enum ElementKind : uint8_t {
  kElementFans = 1,
  kElementPowerSupplies = 2,
  kElementTemperatureSensors = 3,
  kElementSpeakers = 4,
  kElementEnclosures = 6,
};

constexpr uint32_t kEnvStatusSize = 1024;

struct EnvElement {
  uint8_t status = 0;     // byte 0: bits 0-1 the state; bit 2 a sensor's critical bit;
                          // enclosures: bit 0 present, bit 4 the type
  uint8_t slots = 0;      // byte 1: drive slots of an enclosure
  uint8_t enclosure = 0;  // byte 2: the holding enclosure, numbered from 1
};

// Element size of a kind (4, 8 or 40); 0 for a kind the agent never asks.
size_t element_size(uint8_t kind);

// The elements of a reply: bytes 5-6 the length (most significant first;
// below 16 means none), byte 11 the count, elements from byte 12. The walk
// stops at the count, the length and the end of reply, whichever is first.
std::vector<EnvElement> parse_env_status(std::span<const uint8_t> reply, uint8_t kind);

// Reads the elements of one kind. false when the command failed.
bool read_env_status(DriverLink &link, uint8_t controller, uint8_t kind, std::vector<EnvElement> &elements);

// Enclosure elements with bit 0 (present) set.
uint32_t enclosure_count(const std::vector<EnvElement> &enclosures);
// 64 for a present enclosure numbered k with bit 4 set, 32 without; when
// none is numbered k, the type of the last present one, or the number of
// elements when none is present.
uint32_t enclosure_type(const std::vector<EnvElement> &enclosures, uint32_t k);

} // namespace agent
