// Dual-active controller pairs: the partner's state and its text, killing
// and relinquishing the partner with the waits that follow, the slot,
// fault-tolerance and simplex queries, the host connection type; and the
// controller's background patrol read.
#include "kel/kel_frame.h"
#include "platform/trace.h"

#include "platform/device_io.h"

namespace {

// A wait can last 30000 + 90 * 2000 = 210000 ms, so a kill or relinquish may block its caller for
// three and a half minutes, plus the time the reads themselves take.
constexpr uint32_t kFirstWaitMs = 30000;
constexpr int kStatePolls = 90;
constexpr uint32_t kPollGapMs = 2000;

// Pairs one complete status word with its text. The text points at a string literal, so it stays
// valid for the life of the program and must not be freed.
struct PartnerStatusText {
  uint32_t status;
  const char *text;
};

// The codes have gaps, such as 0x31A to 0x31E, so an entry is found by comparing its value and not
// by using the code as an index. The high byte of a code is the state that the rest of this code
// tests; the low byte tells the details apart. For example, 0x30C is state 3, detail 0x0C.
constexpr PartnerStatusText kPartnerStatusTexts[] = {
    {0x000, "No State Yet"},
    {0x100, "Booting, No Nexus Yet"},
    {0x101, "Partner Is Replacement"},
    {0x200, "Active"},
    {0x201, "Partner Is Survivor"},
    {0x300, "Ping Time-out"},
    {0x301, "Get Chunk Failure"},
    {0x302, "SCSI Comm Failure"},
    {0x303, "Host ID Mismatch"},
    {0x304, "SLIP/DIFFL/FBR Mismatch"},
    {0x305, "Disk Chnls Available Mismatch"},
    {0x306, "Host Chnls Available Mismatch"},
    {0x307, "Firmware Version Mismatch"},
    {0x308, "Firmware Type Mismatch"},
    {0x309, "Memory Size Mismatch"},
    {0x30A, "Memory Read of Partner Failed"},
    {0x30B, "MS_INTNEG Command Failed"},
    {0x30C, "Kill Partner Command Received"},
    {0x30D, "Failure During Failback TID"},
    {0x30E, "Didn't Enter Nexus"},
    {0x30F, "Failure Unknown"},
    {0x310, "WB Synch Failed on Ch 0"},
    {0x311, "WB Synch Failed on Ch 1"},
    {0x312, "WB Synch Failed on Ch 2"},
    {0x313, "WB Synch Failed on Ch 3"},
    {0x314, "WB Synch Failed on Ch 4"},
    {0x315, "WB Synch Failed on Ch 5"},
    {0x316, "Firmware Build Mismatch"},
    {0x317, "Channel Cables Crossed"},
    {0x318, "Attempting To Get Survivor From Partner"},
    {0x319, "Could Not Negotiate Autoboot"},
    {0x31F, "No Room For Channel Expansion"},
    {0x320, "Hot Pull Detected"},
    {0x321, "Partner Absent at Boot"},
    {0x322, "Power Failed During Failover"},
    {0x323, "Power Failed During Enable"},
    {0x324, "Killed Due To Cable Failure"},
    {0x325, "'Vexil' Not found in partner's firmware header"},
    {0x326, "Could Not Get DRVCMD For Sending Version To Partner"},
    {0x340, "Controller Locking Had Timeout Error"},
    {0x341, "Controller Locking Had Unrecoverable SCSI Error"},
    {0x342, "Kill Partner In Order To Do Migrate Recovery"},
    {0x343, "General CTOC Message Failure"},
    {0x344, "Kill Flush Failed"},
    {0x400, "Partner Removal Detected"},
    {0x500, "Partner Insertion Detected"},
};

// The partner status word (offset 532 of the controller information).
uint32_t readPartnerStatus(uint32_t controller, uint32_t &status) {
  std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
  uint32_t rc = kelGetControllerInfoChecked(controller, info);
  // The status is written only after a good read. On failure the caller's variable keeps its old
  // value, so callers set it to 0 first and must look at the return code.
  if (rc == KEL_OK) status = kelReadInfoWord(info, KEL_INFO_PARTNER_STATUS);
  return rc;
}

// Waits kFirstWaitMs, then reads the partner state every kPollGapMs until
// done(state) or kStatePolls reads have passed. A read that fails leaves
// the state unknown and never ends the wait. Returns the last read's
// status; state = the last state read (KEL_PARTNER_UNKNOWN after a failed
// read).
template <typename Done> uint32_t waitForPartner(uint32_t controller, Done done, uint8_t &state) {
  psSleepMs(kFirstWaitMs);
  // Covers the case of no read having been made yet, so state is defined on every way out.
  state = KEL_PARTNER_UNKNOWN;
  uint32_t rc = KEL_OK;
  for (int i = 0; i < kStatePolls; ++i) {
    // The gap comes before the read, so the first read happens 32 seconds after the command, not
    // 30.
    psSleepMs(kPollGapMs);
    uint32_t status = 0;
    rc = readPartnerStatus(controller, status);
    state = rc == KEL_OK ? uint8_t(status >> 8) : KEL_PARTNER_UNKNOWN;
    // done is called only with a state that was really read. A failed read during the partner's
    // change therefore costs one poll and the loop goes on.
    if (rc == KEL_OK && done(state)) break;
  }
  return rc;
}

// Kill and relinquish both hand these to kelFinishCommand together with the packed status of a
// failed command.
constexpr KelOwnText kPartnerCommandTexts[] = {
    {KEL_CTL_NO_TEMPORARY_MEMORY, "Cannot get temporary memory\n"},
    {KEL_CTL_TRANSFER_TOO_SMALL, "Specified transfer size too small\n"},
};

// False, with the operation's trace line, for an entry InitControllers
// has not filled.
bool entryFilled(uint32_t controller, const char *operation) {
  if (kelEntryFilled(controller)) return true;
  KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: ControllerInfo has not been initialized.\n", operation);
  return false;
}

// The four patrol calls share one opcode and differ only in sub-function, direction and buffer.
// With KEL_DIR_NONE the callers pass a null buffer and size 0.
uint32_t patrolCommand(uint32_t controller, const char *operation, const char *head, uint8_t subFunction,
                       uint8_t direction, void *data, uint32_t size) {
  KelCommandBlock block{};
  // Byte 22 carries the sub-function: 0 starts, 1 cancels, 2 reads the status and 4 runs one
  // iteration. A wrong value here would ask for a different patrol operation under the same
  // opcode.
  block[22] = subFunction;
  return kelRunCommand(controller, operation, head, block, direction, data, size, kelop::BKGNDPTRLOP);
}

} // namespace

// Folds a failed read into KEL_PARTNER_UNKNOWN, so a caller can't learn the error code from it. A
// status of 0x201 gives state 2, the same state as 0x200.
uint8_t kelGetPartnerState(uint32_t controller) {
  uint32_t status = 0;
  if (readPartnerStatus(controller, status) != KEL_OK) return KEL_PARTNER_UNKNOWN;
  return uint8_t(status >> 8);
}

// Expects the complete status word, not the state byte from kelGetPartnerState: 0x200 gives
// "Active", while 2 gives "Unknown Status". It never returns null.
const char *kelGetPartnerStatusText(uint32_t status) {
  for (const PartnerStatusText &t : kPartnerStatusTexts)
    if (t.status == status) return t.text;
  return "Unknown Status";
}

// Blocks until the partner leaves the active state or the wait runs out. KEL_OK means that a
// readable state other than active was seen after the command.
uint32_t kelKillPartner(uint32_t controller) {
  if (!kelCheckController(controller, "kelKillPartner")) return KEL_ERR_INVALID_CONTROLLER;
  uint8_t state = kelGetPartnerState(controller);
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "kelKillPartner: Lstatus = %x\n", state);
  // An unreadable state arrives here as KEL_PARTNER_UNKNOWN and is refused like an inactive
  // partner, so no kill is sent on a guess.
  if (state != KEL_PARTNER_ACTIVE) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelKillPartner: Partner may not be killed or is already killed\n");
    return KEL_ERR_CONTROLLER_STATE;
  }
  KelCommandBlock block{};
  uint32_t rc = SendCommand(block, nullptr, 0, controller, KEL_DIR_NONE, kelop::KILLPARTNER);
  KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelKillPartner: rc = %x\n", rc);
  if (rc != 0) {
    uint32_t scsiStatus = 0, code = 0;
    // SendCommand's result packs a SCSI status with a controller code. They must be separated
    // before the code can be compared.
    kelSplitStatus(rc, scsiStatus, code);
    // A reset is the one failure that does not end the call. Nothing is sent again; control goes
    // on to the wait below, and the partner's state decides the outcome.
    if (code == KEL_CTL_RESET_OCCURRED) {
      // The kill reset the bus: the partner may be going down all the same.
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelKillPartner Error: Not ready -- Retrying\n");
    } else {
      return kelFinishCommand(rc, "kelKillPartner Error: ", kPartnerCommandTexts);
    }
  }
  uint8_t after = KEL_PARTNER_UNKNOWN;
  uint32_t read = waitForPartner(controller, [](uint8_t s) { return s != KEL_PARTNER_ACTIVE; }, after);
  // This test has to come before the one on the state. After a failed read the state is
  // KEL_PARTNER_UNKNOWN, which is not active and would otherwise pass as a successful kill.
  if (read != KEL_OK) {
    // An unreadable state says nothing about the partner: it may still run.
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelKillPartner: partner state unreadable, rc = %x\n", read);
    return read;
  }
  if (after == KEL_PARTNER_ACTIVE) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelKillPartner: timed out, partner still active\n");
    return KEL_ERR_CONTROLLER_STATE;
  }
  return KEL_OK;
}

// The counterpart of kelKillPartner: it accepts only a failed or newly inserted partner, sends the
// command and waits for the partner to become active.
uint32_t kelRelinquishPartner(uint32_t controller) {
  if (!kelCheckController(controller, "kelRelinquishPartner")) return KEL_ERR_INVALID_CONTROLLER;
  uint8_t state = kelGetPartnerState(controller);
  if (state != KEL_PARTNER_FAILED && state != KEL_PARTNER_INSERTED) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelRelinquishPartner: partner may not be or is already relinquished\n");
    return KEL_ERR_CONTROLLER_STATE;
  }
  KelCommandBlock block{};
  uint32_t rc = SendCommand(block, nullptr, 0, controller, KEL_DIR_NONE, kelop::RELINQUISHCONTROLLER);
  KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelRelinquishPartner: rc = %x\n", rc);
  if (rc != 0) return kelFinishCommand(rc, "kelRelinquishPartner Error: ", kPartnerCommandTexts);
  uint8_t after = KEL_PARTNER_UNKNOWN;
  // The read status can be dropped here, unlike in kelKillPartner. A failed last read leaves
  // KEL_PARTNER_UNKNOWN, which the next test already treats as not active.
  waitForPartner(controller, [](uint8_t s) { return s == KEL_PARTNER_ACTIVE; }, after);
  if (after != KEL_PARTNER_ACTIVE) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelRelinquishPartner: timed out, partner still inactive\n");
    return KEL_ERR_CONTROLLER_STATE;
  }
  return KEL_OK;
}

// Answers from the stored controller entry without sending a command. The flag is cleared first,
// so it is 0 on each error return, and only the return code tells that apart from a real "no".
uint32_t kelIsSlot0Controller(uint32_t controller, uint8_t &flag) {
  flag = 0;
  if (!kelCheckController(controller, "kelIsSlot0Controller")) return KEL_ERR_INVALID_CONTROLLER;
  if (!entryFilled(controller, "kelIsSlot0Controller")) return KEL_ERR_UNINITIALIZED_BUFFER;
  const ControllerEntry &e = kelState().ControllerInfo[controller];
  flag = e.currentPath == e.slot0Path ? 1 : 0;
  return KEL_OK;
}

uint32_t kelIsFaultTolerant(uint32_t controller, uint8_t &flag) {
  flag = 0;
  if (!kelValidController(controller)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR,
                "kelIsFaultTolerant: Error: Invalid controller number: Boolean return value is not valid\n");
    return KEL_ERR_INVALID_CONTROLLER;
  }
  if (!entryFilled(controller, "kelIsFaultTolerant")) return KEL_ERR_UNINITIALIZED_BUFFER;
  // From here on the answer needs a command to the controller, so a read error can also be
  // returned, with the flag still 0.
  uint32_t status = 0;
  if (uint32_t rc = readPartnerStatus(controller, status); rc != KEL_OK) return rc;
  flag = status != 0 ? 1 : 0;
  return KEL_OK;
}

// The count comes from the stored entry and is left untouched on error. The disk calls use it as
// an exclusive upper bound for channel numbers.
uint32_t kelGetNumChannels(uint32_t controller, uint32_t &count) {
  if (!kelCheckController(controller, "kelGetNumChannels")) return KEL_ERR_INVALID_CONTROLLER;
  if (!entryFilled(controller, "kelGetNumChannels")) return KEL_ERR_UNINITIALIZED_BUFFER;
  count = kelState().ControllerInfo[controller].channelCount;
  return KEL_OK;
}

uint32_t kelIsSimplex(uint32_t controller, uint8_t &flag) {
  flag = 0;
  if (!kelValidController(controller)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR,
                "kelIsSimplex: Error: Invalid controller number: Boolean return value is not valid\n");
    return KEL_ERR_INVALID_CONTROLLER;
  }
  uint32_t status = 0;
  if (uint32_t rc = readPartnerStatus(controller, status); rc != KEL_OK) return rc;
  // Only the state byte decides, so the detail does not matter: 0x300 and 0x326 both give 3 and
  // the same flag.
  uint32_t state = status >> 8;
  flag = state == KEL_PARTNER_NONE || state == KEL_PARTNER_FAILED || state == KEL_PARTNER_REMOVED ||
                 state == KEL_PARTNER_INSERTED
             ? 1
             : 0;
  return KEL_OK;
}

// The type is written only on success. A controller without a running partner is reported with the
// same code as a bad controller number; the trace line tells the two apart.
uint32_t kelGetHostConnectionTypeOfPartner(uint32_t controller, uint32_t &type) {
  if (!kelValidController(controller)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelGetHostConnectionTypeOfPartner: Error: Invalid controller number\n");
    return KEL_ERR_INVALID_CONTROLLER;
  }
  uint8_t simplex = 0;
  // A failed simplex query is handled like a simplex controller, and its own error code is not
  // passed on.
  if (kelIsSimplex(controller, simplex) != KEL_OK || simplex) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR,
                "kelGetHostConnectionTypeOfPartner: Controller has no partner or is in simplex mode.\n");
    return KEL_ERR_INVALID_CONTROLLER;
  }
  uint8_t slot0 = 0;
  uint8_t slot = kelIsSlot0Controller(controller, slot0) == KEL_OK && slot0 ? 0 : 1;
  KelCommandBlock block{};
  std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
  // SendRawCommand takes the slot as an argument, which SendCommand does not. The answer has the
  // same layout that readPartnerStatus reads, at another offset.
  uint32_t packed = SendRawCommand(block, info.data(), uint32_t(info.size()), controller, slot,
                                   KEL_DIR_FROM_CONTROLLER, kelop::GETCONTROLLERINFO);
  if (packed != 0)
    return kelFinishCommand(packed, "kelGetHostConnectionTypeOfPartner Error: ",
                            {{KEL_CTL_NO_TEMPORARY_MEMORY, "Error: Cannot get temporary memory\n"},
                             {KEL_CTL_TRANSFER_TOO_SMALL, "Error: Specified transfer size too small\n"}});
  type = kelReadInfoWord(info, KEL_INFO_HOST_CONNECTION);
  return KEL_OK;
}

uint32_t kelBGPatrolReadStart(uint32_t controller) {
  return patrolCommand(controller, "kelBGPatrolReadStart", "kelBGPatrolReadStart Error: ", 0, KEL_DIR_NONE, nullptr,
                       0);
}

uint32_t kelBGPatrolReadCancel(uint32_t controller) {
  return patrolCommand(controller, "kelBGPatrolReadCancel", "kelBGPatrolReadCancel Error: ", 1, KEL_DIR_NONE,
                       nullptr, 0);
}

// The only patrol call that transfers data. The fixed extent of the span makes the compiler check
// the buffer size, so no length test is needed here.
uint32_t kelBGPatrolReadStatus(uint32_t controller, std::span<uint8_t, KEL_PATROL_STATUS_SIZE> data) {
  return patrolCommand(controller, "kelBGPatrolReadStatus", "kelBGPatrolReadStatus Error: ", 2,
                       KEL_DIR_FROM_CONTROLLER, data.data(), uint32_t(data.size()));
}

uint32_t kelBGPatrolReadOneIteration(uint32_t controller) {
  return patrolCommand(controller, "kelBGPatrolReadOneIteration", "kelBGPatrolReadOneIteration Error: ", 4,
                       KEL_DIR_NONE, nullptr, 0);
}
