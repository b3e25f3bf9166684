// Commands on one controller as a whole: its information and parameter
// blocks, the clock, the SAN map of a logical drive, the host WWN table,
// component pages, the controlled shutdown and a few single commands.
#include "kel/kel_frame.h"
#include "platform/trace.h"

#include "protocol/bytes.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Builds commands for one controller and turns their outcome into a return code and trace text. A
// typical call zeroes a command block, sets its sub-code or argument bytes, and passes block,
// buffer, direction and opcode to a send helper; the packed result then goes through
// kelFinishCommand with texts chosen for that opcode. The component and shutdown calls share a
// helper each and differ just in opcode, direction or action byte. Data to be written is copied
// first, while reads land straight in the caller's span. The shutdown calls also serve the
// controlled reset, which starts a shutdown, polls its status and cancels it on failure.
constexpr KelOwnText kComponentTexts[] = {
    {KEL_CTL_PARITY_ERROR, "Parity error detected.  Internal firmware error\n"},
    {KEL_CTL_UNIMPLEMENTED_OPCODE, "Invalid page code request\n"},
    {KEL_CTL_INVALID_PARAMETER, "Illegal parameter in command\n"},
    {KEL_CTL_NO_TEMPORARY_MEMORY, "Cannot get temporary memory\n"},
    {KEL_CTL_TRYING_TO_GET_READY, "Component trying to become ready\n"},
    {KEL_CTL_CANNOT_GET_READY, "Component will not be able to get ready\n"},
    {KEL_CTL_ALLOCATION_TOO_SMALL, "Pages requested would exceed maximum 4096 byte data size\n"},
};

// Shared body of the three component calls. The component number goes into byte 22 and 0xFF into
// byte 23 for reads and writes alike, so a caller chooses the operation through opcode and
// direction, which have to agree. A bad controller number is traced under the operation name and
// returns before anything is sent.
uint32_t componentCommand(uint32_t controller, const char *operation, const char *head, uint8_t opcode,
                          uint8_t component, uint8_t direction, void *data, uint32_t size) {
  KelCommandBlock block{};
  block[22] = component;
  block[23] = 0xFF;
  if (!kelCheckController(controller, operation)) return KEL_ERR_INVALID_CONTROLLER;
  return kelFinishCommand(SendCommand(block, data, size, controller, direction, opcode), head, kComponentTexts);
}

// Start and cancel send the same command and differ in byte 23 alone: 1 starts, 2 cancels. No data
// goes with it, hence the null buffer and zero size.
uint32_t shutdownCommand(uint32_t controller, const char *operation, uint8_t action) {
  KelCommandBlock block{};
  block[22] = 0x22;
  block[23] = action;
  // The text is held in a local string because its c_str() pointer must stay valid until
  // kelRunCommand has returned.
  std::string head = std::string(operation) + " Error: ";
  return kelRunCommand(controller, operation, head.c_str(), block, KEL_DIR_NONE, nullptr, 0,
                       kelop::SET_SUBSYSTEM_DATA);
}

} // namespace

// Does not check the controller number itself; callers holding an untested number go through
// kelGetControllerInfoChecked. The fixed-size span makes a buffer of the wrong length a compile
// error rather than a short transfer.
uint32_t kelGetControllerInfo(uint32_t controller, std::span<uint8_t, KEL_CONTROLLER_INFO_SIZE> data) {
  KelCommandBlock block{};
  uint32_t packed = SendCommand(block, data.data(), uint32_t(data.size()), controller, KEL_DIR_FROM_CONTROLLER,
                                kelop::GETCONTROLLERINFO);
  return kelFinishCommand(packed, "GetControllerInfo Error: ",
                          {{KEL_CTL_NO_TEMPORARY_MEMORY, "kelGetControllerInfo: Error: Cannot get temporary memory\n"},
                           {KEL_CTL_TRANSFER_TOO_SMALL,
                            "kelGetControllerInfo: Error: Specified transfer size too small\n"}});
}

// Puts the number check, with its trace line, in front of the plain read, so a bad index is
// refused before a command is built.
uint32_t kelGetControllerInfoChecked(uint32_t controller, std::span<uint8_t, KEL_CONTROLLER_INFO_SIZE> data) {
  if (!kelCheckController(controller, "kelGetControllerInfo")) return KEL_ERR_INVALID_CONTROLLER;
  return kelGetControllerInfo(controller, data);
}

uint32_t kelGetControllerParameters(uint32_t controller, std::span<uint8_t, KEL_CONTROLLER_PARAMETERS_SIZE> data) {
  KelCommandBlock block{};
  return kelRunCommand(controller, "kelGetControllerParameters", "kelGetControllerParameters Error: ", block,
                       KEL_DIR_FROM_CONTROLLER, data.data(), uint32_t(data.size()), kelop::GETCONTROLLERPARAMETER,
                       {{KEL_CTL_NO_TEMPORARY_MEMORY, "Cannot get temporary memory\n"},
                        {KEL_CTL_TRANSFER_TOO_SMALL, "Specified transfer size too small\n"}});
}

uint32_t kelSetControllerParameters(uint32_t controller,
                                    std::span<const uint8_t, KEL_CONTROLLER_PARAMETERS_SIZE> data) {
  KelCommandBlock block{};
  // The caller's data is const, so the command gets a writable copy that lives until the call
  // returns.
  std::array<uint8_t, KEL_CONTROLLER_PARAMETERS_SIZE> copy;
  std::copy(data.begin(), data.end(), copy.begin());
  return kelRunCommand(controller, "kelSetControllerParameters", "kelSetControllerParameters Error: ", block,
                       KEL_DIR_TO_CONTROLLER, copy.data(), uint32_t(copy.size()), kelop::SETCONTROLLERPARAMETER,
                       {{KEL_CTL_DEVICE_NOT_FOUND, "Specified device not found\n"},
                        {KEL_CTL_TRANSFER_TOO_SMALL, "Specified transfer size too small\n"},
                        {KEL_CTL_CANNOT_CHANGE_RAID_TYPE, "Cannot change RAID type\n"},
                        {KEL_CTL_CANNOT_CHANGE_STRIPE_SIZE, "Cannot change stripe size\n"},
                        {KEL_CTL_CANNOT_CHANGE_DEVICE_NUMBER, "Cannot change device number\n"}});
}

uint32_t kelSetRealTimeClock(uint32_t controller) {
  KelCommandBlock block{};
  std::array<uint8_t, 8> clock{};  // seconds since 1970, then four zero bytes
  // The time is cut to its low 32 bits and stored least significant byte first: 0x01020304 becomes
  // 04 03 02 01, followed by the four zero bytes. The value comes from the host's clock at the
  // moment of the call.
  proto::put_u32le(clock.data(), uint32_t(std::time(nullptr)));
  return kelRunCommand(controller, "kelSetRealTimeClock", "SetRealTimeClock Error: ", block, KEL_DIR_TO_CONTROLLER,
                       clock.data(), uint32_t(clock.size()), kelop::SETREALTIMECLOCK,
                       {{KEL_CTL_INVALID_PARAMETER, "kelSetRealTimeClock: Invalid parameter in cdb\n"}});
}

uint32_t kelWriteSanMap(uint32_t controller, uint8_t logicalDrive, uint8_t flag,
                        std::span<const uint8_t, KEL_SAN_MAP_SIZE> map) {
  KelCommandBlock block{};
  // The drive number and flag travel in the command block, the map itself as the data. Neither
  // byte is range-checked here; a bad drive number comes back as the controller's own error.
  block[22] = logicalDrive;
  block[23] = flag;
  std::array<uint8_t, KEL_SAN_MAP_SIZE> copy;
  std::copy(map.begin(), map.end(), copy.begin());
  return kelRunCommand(controller, "kelWriteSanMap", "WriteSanMap Error: ", block, KEL_DIR_TO_CONTROLLER, copy.data(),
                       uint32_t(copy.size()), kelop::WRITESANMAP,
                       {{KEL_CTL_INVALID_SYSTEM_DRIVE, "kelWriteSanMap: Invalid system drive number specified\n"}});
}

// The table's length depends on the controller, so its feature bits are read first and decide how
// many bytes are sent. If that read fails, nothing is written.
uint32_t kelSetHostWWNTable(uint32_t controller, std::span<const uint8_t> table) {
  if (!kelCheckController(controller, "kelSetHostWWNTable")) return KEL_ERR_INVALID_CONTROLLER;
  std::array<uint8_t, 2> features{};
  if (uint32_t rc = kelGetFeatureBits(controller, features); rc != KEL_OK) {
    // The feature read returns a packed status. It is split here so that the controller's code
    // alone is logged and returned; the SCSI status is dropped.
    uint32_t scsiStatus = 0, code = 0;
    kelSplitStatus(rc, scsiStatus, code);
    return kelLogStatus(code);
  }
  // Bit 2 of the second feature byte selects the large table: 0x06 & 0x04 is 4 and gives the large
  // size, 0x03 & 0x04 is 0 and gives the small one.
  size_t size = features[1] & 0x04 ? KEL_HOST_WWN_TABLE_LARGE : KEL_HOST_WWN_TABLE_SMALL;
  // The table's size is the controller's choice; a shorter one is refused
  // rather than read past its end.
  if (table.size() < size) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelSetHostWWNTable: Error: table of %zu bytes, %zu needed\n", table.size(),
                size);
    return KEL_ERR_INVALID_PARAMETER;
  }
  // Exactly size bytes are copied and sent. A longer table is accepted, and its tail is ignored.
  std::vector<uint8_t> copy(table.begin(), table.begin() + ptrdiff_t(size));
  KelCommandBlock block{};
  uint32_t packed = SendCommand(block, copy.data(), uint32_t(size), controller, KEL_DIR_TO_CONTROLLER,
                                kelop::SETHOSTWWNTABLE);
  return kelFinishCommand(packed, "SetHostWWNTable Error: ",
                          {{KEL_CTL_BUSY, "kelSetHostWWNTable: Controller is busy\n"},
                           {KEL_CTL_INVALID_PARAMETER, "kelSetHostWWNTable: Invalid parameter in CDB\n"},
                           {KEL_CTL_NO_TEMPORARY_MEMORY, "kelSetHostWWNTable: Cannot get temporary memory\n"}});
}

// The length of the caller's span becomes the transfer size, so the caller decides how much of the
// component's pages is asked for.
uint32_t _kelComponentGetInfo(uint32_t controller, uint8_t component, std::span<uint8_t> data) {
  return componentCommand(controller, "_kelComponentGetInfo", "_kelComponentGetInfo Error: ",
                          kelop::GETCOMPONENTINFORMATION, component, KEL_DIR_FROM_CONTROLLER, data.data(),
                          uint32_t(data.size()));
}

uint32_t _kelComponentGetParameters(uint32_t controller, uint8_t component, std::span<uint8_t> data) {
  return componentCommand(controller, "_kelComponentGetParameters", "_kelComponentGetParameters Error: ",
                          kelop::GETCOMPONENTPARAMETERS, component, KEL_DIR_FROM_CONTROLLER, data.data(),
                          uint32_t(data.size()));
}

// Like the two reads but with the direction reversed. The vector gives componentCommand the
// writable pointer it takes, which const data cannot supply.
uint32_t _kelComponentSetParameters(uint32_t controller, uint8_t component, std::span<const uint8_t> data) {
  std::vector<uint8_t> copy(data.begin(), data.end());
  return componentCommand(controller, "_kelComponentSetParameters", "_kelComponentSetParameters Error: ",
                          kelop::SETCOMPONENTPARAMETERS, component, KEL_DIR_TO_CONTROLLER, copy.data(),
                          uint32_t(copy.size()));
}

uint32_t kelControllerShutdownStart(uint32_t controller) {
  return shutdownCommand(controller, "kelControllerShutdownStart", 1);
}

uint32_t kelControllerShutdownCancel(uint32_t controller) {
  return shutdownCommand(controller, "kelControllerShutdownCancel", 2);
}

// Fills four status bytes. The controlled reset polls this call and takes a non-zero byte 1 as the
// end of the shutdown.
uint32_t kelControllerShutdownStatus(uint32_t controller, std::span<uint8_t, 4> status) {
  KelCommandBlock block{};
  block[22] = 0x21;
  return kelRunCommand(controller, "kelControllerShutdownStatus", "kelControllerShutdownStatus Error: ", block,
                       KEL_DIR_FROM_CONTROLLER, status.data(), uint32_t(status.size()), kelop::GET_SUBSYSTEM_DATA);
}

uint32_t kelClearInstallationAbort(uint32_t controller) {
  KelCommandBlock block{};
  return kelRunCommand(controller, "kelClearInstallationAbort", "kelClearInstallationAbort Error: ", block,
                       KEL_DIR_NONE, nullptr, 0, kelop::CLEARCONFSUSPMODE);
}

uint32_t kelRetrieveDebugDumpStatus(uint32_t controller, std::span<uint8_t, 4> status) {
  KelCommandBlock block{};
  // Byte 25 picks what is retrieved: 1 here for the status, 4 in kelRetrieveDebugDump for the
  // dump, both under one opcode. Byte 30 carries the length in both calls, so it must stay equal
  // to the span's four bytes.
  block[25] = 1;
  block[30] = 4;
  return kelRunCommand(controller, "kelRetrieveDebugDumpStatus", "kelRetrieveDebugDumpStatus Error: ", block,
                       KEL_DIR_FROM_CONTROLLER, status.data(), uint32_t(status.size()), kelop::RETRIEVEDEBUGDUMP);
}

// Addresses one slot of the controller through SendRawCommand. The result is handed back as that
// call gives it, without kelFinishCommand, so no error text is logged for a failed command.
uint32_t kelSetSlotSubsystemData(uint32_t controller, uint8_t slot, uint8_t value) {
  if (!kelCheckController(controller, "kelSetSlotSubsystemData")) return KEL_ERR_INVALID_CONTROLLER;
  KelCommandBlock block{};
  block[22] = 0x12;
  block[23] = value;
  return SendRawCommand(block, nullptr, 0, controller, slot, KEL_DIR_NONE, kelop::SET_SUBSYSTEM_DATA);
}

// Sends no command: it prints a notice to standard output and reports the operation as not
// supported.
uint32_t kelControllerResetCounters() {
  std::printf("\nkelControllerResetCounters() has not been fully defined at this time.\n");
  return KEL_ERR_NOT_SUPPORTED;
}
