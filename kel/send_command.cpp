// The one road by which every controller command leaves the library, with
// fail-over to the partner path, and the mapping of its answer to a status.
#include "kel/kel_frame.h"
#include "platform/trace.h"

#include "platform/command_route.h"
#include "platform/device_io.h"
#include "platform/status.h"

#include <cstring>

namespace {

// How one attempt on one path ended.
enum class PathOutcome { Done, Refused, Failed };

// A refusal by the controller itself is a check condition whose sense
// (SPC fixed format, byte 2) carries sense key 9. The platform packs a
// failure without sense data (a transport failure, an empty sense) to the
// same word, 0x02098105, so only the sense bytes tell the two apart.
PathOutcome outcomeOf(uint32_t packed, const uint8_t (&sense)[kSenseBufferSize]) {
  if (packed == 0) return PathOutcome::Done;
  if ((packed >> 16) == KEL_PACKED_CONTROLLER_REFUSAL && (sense[2] & 0x0F) == KEL_SENSE_KEY_VENDOR)
    return PathOutcome::Refused;
  return PathOutcome::Failed;
}

// One attempt; a failure without sense data becomes 0xFF000001, so it never
// reads as the controller's own status 0x8105.
uint32_t sendOnPath(KelCommandBlock &block, void *data, uint32_t size, uint8_t path, uint8_t direction,
                    uint8_t opcode, PathOutcome &outcome) {
  // Answers land in a zeroed buffer: a short answer reads as zeros.
  if (direction == KEL_DIR_FROM_CONTROLLER && data && size) std::memset(data, 0, size);
  uint32_t length = 0;
  uint8_t sense[kSenseBufferSize] = {};
  uint32_t rc = psSendCmd(block.data(), data, int(size), path, direction, opcode, &length, sense);
  outcome = outcomeOf(rc, sense);
  if (rc == PS_FAILED_NO_SENSE && outcome == PathOutcome::Failed) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "SendCommand: %s failed on raw controller %d without sense data\n",
                kelCommandName(opcode), path);
    return KEL_ERR_DRIVER_COMMUNICATION;
  }
  return rc;
}

} // namespace

uint32_t SendCommand(KelCommandBlock &block, void *data, uint32_t size, uint32_t controller, uint8_t direction,
                     uint8_t opcode) {
  KelState &st = kelState();
  if (!kelValidController(controller)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "SendCommand: Invalid controller number (%d) specified.\n", int(controller));
    return KEL_ERR_INVALID_CONTROLLER;
  }
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\nSendCommand: Sending %s to controller %d.\n", kelCommandName(opcode),
              int(controller));
  ControllerEntry &e = st.ControllerInfo[controller];
  uint32_t rc = KEL_ERR_INVALID_CONTROLLER;
  for (uint8_t path : {e.slot0Path, e.slot1Path}) {
    if (path == KEL_NO_PATH) continue;
    e.currentPath = path;
    PathOutcome outcome = PathOutcome::Failed;
    rc = sendOnPath(block, data, size, path, direction, opcode, outcome);
    if (outcome != PathOutcome::Failed) break;
  }
  return rc;
}

uint32_t SendRawCommand(KelCommandBlock &block, void *data, uint32_t size, uint32_t controller, uint8_t slot,
                        uint8_t direction, uint8_t opcode) {
  if (!kelValidController(controller)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "SendRawCommand: Invalid controller number (%d) specified.\n",
                int(controller));
    return KEL_ERR_INVALID_CONTROLLER;
  }
  if (slot > 1) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "SendRawCommand: Invalid controller slot number (%x) specified.\n", slot);
    return KEL_ERR_INVALID_CONTROLLER;
  }
  const ControllerEntry &e = kelState().ControllerInfo[controller];
  uint8_t path = slot == 0 ? e.slot0Path : e.slot1Path;
  if (path == KEL_NO_PATH) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "SendRawCommand: Invalid slot/controller combination\n");
    return KEL_ERR_INVALID_CONTROLLER;
  }
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\nSendRawCommand: Sending %s to raw controller %d.\n", kelCommandName(opcode),
              path);
  PathOutcome outcome = PathOutcome::Failed;
  return sendOnPath(block, data, size, path, direction, opcode, outcome);
}

void kelSplitStatus(uint32_t word, uint32_t &scsiStatus, uint32_t &code) {
  scsiStatus = word >> 24;
  code = word < 0xFF000000 ? word & 0xFFFFFF : word;
}

uint32_t kelFinishCommand(uint32_t packed, const char *head, std::span<const KelOwnText> texts) {
  if (packed == 0) return KEL_OK;
  uint32_t scsiStatus = 0, code = 0;
  kelSplitStatus(packed, scsiStatus, code);
  for (const KelOwnText &t : texts) {
    if (t.code == code) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s%s", head, t.text);
      return code;
    }
  }
  KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s", head);
  return kelLogStatus(code);
}

uint32_t kelRunCommand(uint32_t controller, const char *operation, const char *head, KelCommandBlock &block,
                       uint8_t direction, void *data, uint32_t size, uint8_t opcode,
                       std::initializer_list<KelOwnText> texts) {
  if (!kelCheckController(controller, operation)) return KEL_ERR_INVALID_CONTROLLER;
  return kelFinishCommand(SendCommand(block, data, size, controller, direction, opcode), head, texts);
}
