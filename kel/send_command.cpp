// The one road by which every controller command leaves the library, with
// fail-over to the partner path, and the mapping of its answer to a status.
#include "kel/kel_frame.h"
#include "platform/trace.h"

#include "platform/command_route.h"

#include <cstring>

namespace {

uint32_t sendOnPath(KelCommandBlock &block, void *data, uint32_t size, uint8_t path, uint8_t direction,
                    uint8_t opcode) {
  // Answers land in a zeroed buffer: a short answer reads as zeros.
  if (direction == KEL_DIR_FROM_CONTROLLER && data && size) std::memset(data, 0, size);
  uint32_t length = 0;
  return psSendCmd(block.data(), data, int(size), path, direction, opcode, &length);
}

bool refusedByController(uint32_t packed) { return (packed >> 16) == KEL_PACKED_CONTROLLER_REFUSAL; }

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
    rc = sendOnPath(block, data, size, path, direction, opcode);
    if (rc == 0 || refusedByController(rc)) break;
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
  return sendOnPath(block, data, size, path, direction, opcode);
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
