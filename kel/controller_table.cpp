// The logical controller table: built from the platform's raw controller
// paths, a dual-active pair reached through two paths counting once; and
// the library's start-up, rescan and close-down.
#include "kel/config_image.h"
#include "kel/kel_frame.h"
#include "platform/trace.h"

#include "platform/bus_scan.h"
#include "platform/command_route.h"
#include "platform/device_io.h"
#include "platform/raw_tables.h"

#include "protocol/bytes.h"

// Keeps the one table of logical controllers behind the library's controller numbers and runs the
// library's start-up, rescan and close-down. kelState holds the shared state in a function-local
// static, made on first use. InitControllers walks the raw paths in ascending order; each is asked
// for its controller information and either joins the table or is dropped as the second half of a
// known pair. Entries are appended without gaps, so a number is valid exactly when it is below
// numControllers. kelInitialize has to run before kelRescanControllers, which reuses the device
// type it stored.
KelState &kelState() {
  static KelState state;
  return state;
}

// One bit per entry, most significant bit first: controller 10 lies in byte 1 under the mask 0x80
// >> 2, which is 0x20. Numbers past the table count as not filled.
bool kelEntryFilled(uint32_t controller) {
  if (controller >= KEL_MAX_CONTROLLERS) return false;
  return kelState().ControllerInfoInit[controller >> 3] & (0x80 >> (controller & 7));
}

// Uses the same bit order as kelEntryFilled, and the two must change together. A number past the
// table is ignored without an error.
void kelSetEntryFilled(uint32_t controller, bool filled) {
  if (controller >= KEL_MAX_CONTROLLERS) return;
  uint8_t &byte = kelState().ControllerInfoInit[controller >> 3];
  uint8_t bit = uint8_t(0x80 >> (controller & 7));
  byte = filled ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
}

// Tests against the count, not the filled bit, so an entry becomes valid when numControllers is
// raised.
bool kelValidController(uint32_t controller) { return controller < kelState().numControllers; }

bool kelCheckController(uint32_t controller, const char *operation) {
  if (kelValidController(controller)) return true;
  KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: Error: Invalid controller number\n", operation);
  return false;
}

// An offset whose four bytes would run past the block yields 0, which a caller cannot tell from a
// stored zero.
uint32_t kelReadInfoWord(std::span<const uint8_t, KEL_CONTROLLER_INFO_SIZE> info, size_t offset) {
  return offset + 4 <= info.size() ? proto::get_u32le(&info[offset]) : 0;
}

namespace {

// GETCONTROLLERINFO straight to one raw path (the table is not built yet).
uint32_t readRawInfo(uint32_t rawPath, std::span<uint8_t, KEL_CONTROLLER_INFO_SIZE> info) {
  KelCommandBlock block{};
  // Cleared first so that a short answer leaves zeros rather than whatever the caller's
  // uninitialised array held.
  std::fill(info.begin(), info.end(), 0);
  uint32_t length = 0;
  return psSendCmd(block.data(), info.data(), int(info.size()), int(rawPath), KEL_DIR_FROM_CONTROLLER,
                   kelop::GETCONTROLLERINFO, &length);
}

void traceSlotIdentities(std::span<const uint8_t, KEL_CONTROLLER_INFO_SIZE> info) {
  const uint8_t *s0 = &info[KEL_INFO_SLOT0_ID], *s1 = &info[KEL_INFO_SLOT1_ID];
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\nInitControllers: Slot 0: %02x%02x %02x%02x%02x %02x%02x%02x ", s0[0], s0[1],
              s0[2], s0[3], s0[4], s0[5], s0[6], s0[7]);
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "Slot 1: %02x%02x %02x%02x%02x %02x%02x%02x ", s1[0], s1[1], s1[2], s1[3], s1[4],
              s1[5], s1[6], s1[7]);
}

// The entry that already holds the partner path of a controller in slot.
bool partnerEntryExists(uint8_t slot, uint8_t partner) {
  KelState &st = kelState();
  for (uint32_t k = 0; k < st.numControllers; ++k) {
    const ControllerEntry &e = st.ControllerInfo[k];
    // Recognises the second path of a pair. If path 0 in slot 0 with partner 1 was added,
    // slot1Path is 1; when path 1 comes up in slot 1 with partner 0, the entry's slot0Path is 0
    // and matches.
    if ((slot == 0 && e.slot1Path == partner) || (slot == 1 && e.slot0Path == partner)) {
      KelTraceLog(KEL_TRACE_CLASS_DETAIL, "InitControllers: Found Partner %d\n", int(k));
      return true;
    }
  }
  return false;
}

// Examines raw path j and adds its logical controller unless it is the
// second controller of a pair already in the table.
void examineRawPath(uint32_t j, uint32_t rawCount) {
  KelState &st = kelState();
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\nInitControllers: CONTROLLER = %d\n", int(j));
  int host = 0, partnerIndex = KEL_NO_PATH;
  uint8_t channel = 0, target = 0, lun = 0;
  // A failed location query is not fatal: the path goes on as a controller without a partner.
  if (psGetControllerLocation(j, &host, &channel, &target, &lun, &partnerIndex) != 0) partnerIndex = KEL_NO_PATH;
  // A partner index outside the raw paths counts as none.
  uint8_t partner = partnerIndex >= 0 && uint32_t(partnerIndex) < rawCount ? uint8_t(partnerIndex) : KEL_NO_PATH;

  std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
  // A path that does not answer gets no entry, so raw path numbers and controller numbers can
  // drift apart.
  if (readRawInfo(j, info) != 0) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "InitControllers: GetControllerInfo failed on controller %d\n", int(j));
    return;
  }
  uint8_t faultTolerant = kelIsFaultTolerantType(info[KEL_INFO_CONTROLLER_TYPE]) ? 1 : 0;
  traceSlotIdentities(info);
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "Ftol = %d, Partner = %d\n", faultTolerant, partner);

  uint8_t slot = 0;  // controllers that are not fault tolerant count as slot 0
  if (faultTolerant) {
    uint32_t dual = kelReadInfoWord(info, KEL_INFO_DUAL_ACTIVE);
    KelTraceLog(KEL_TRACE_CLASS_DETAIL, "DualActiveCtrlInfo = %x, PartnerStatus = %x\n", dual,
                kelReadInfoWord(info, KEL_INFO_PARTNER_STATUS));
    // The slot is in bits 4 to 7 of the word: 0x10 gives slot 1, 0x05 gives slot 0, and 0x30 gives
    // 3, which is refused below.
    slot = uint8_t((dual >> 4) & 0x0F);
    if (slot > 1) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "InitControllers: invalid slot %d on controller %d, taken alone in slot 0\n",
                  slot, int(j));
      slot = 0;
      partner = KEL_NO_PATH;
    }
    // Stands before the table-full test so that the second path of a known pair is dropped quietly
    // even when the table is full.
    if (partner != KEL_NO_PATH && partnerEntryExists(slot, partner)) return;
  }

  if (st.numControllers >= KEL_MAX_CONTROLLERS) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "InitControllers: controller table full\n");
    return;
  }
  uint32_t n = st.numControllers;
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "InitControllers: Found Controller: %d, Slot = %d, Partner = %d\n", int(j), slot,
              partner);
  ControllerEntry &e = st.ControllerInfo[n];
  // Clears what an earlier scan may have left at this index, since a full scan restarts at 0 and
  // reuses entries.
  e = ControllerEntry{};
  e.faultTolerant = faultTolerant;
  e.channelCount = info[KEL_INFO_CHANNELS];
  e.currentPath = uint8_t(j);
  st.currentTransaction[n] = -1;

  // The partner's information is read just to learn whether it answers; the contents are
  // discarded.
  bool partnerAnswers = false;
  if (partner != KEL_NO_PATH) {
    std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> partnerInfo;
    partnerAnswers = readRawInfo(partner, partnerInfo) == 0;
  }
  // The path fields follow the slot, not the order of discovery. Path 3 in slot 1 with partner 5
  // gives slot0Path 5 and slot1Path 3; currentPath becomes 5 if path 5 answered and stays 3
  // otherwise.
  if (slot == 0) {
    e.slot0Path = uint8_t(j);
    e.slot1Path = partner;
  } else {
    e.slot0Path = partner;
    e.slot1Path = uint8_t(j);
    // The slot 0 controller is preferred when it answers.
    if (partnerAnswers) e.currentPath = partner;
  }
  kelSetEntryFilled(n, true);
  // Raised last, so the entry is complete before kelValidController accepts its number.
  ++st.numControllers;
}

} // namespace

// A zero argument rebuilds the table from nothing; a non-zero one keeps existing entries, and so
// their numbers, and examines the paths after the last scanned one.
uint32_t InitControllers(int incremental) {
  KelState &st = kelState();
  KelTraceLog(KEL_TRACE_CLASS_TABLE, "InitControllers: BEGIN Init Controllers\n");
  // The mutexes are made once and outlive a rescan; a second set would replace handles that may be
  // in use.
  if (!st.bMutexCreated) {
    for (auto &m : st.controllerMutex) m = psCreateMutex();
    st.bMutexCreated = 1;
  }
  if (!incremental) {
    st.scannedRawPaths = 0;
    st.numControllers = 0;
  }
  if (st.numControllers == 0) kelSetEntryFilled(0, false);
  uint32_t rawCount = psGetNumRawControllers();
  if (rawCount < st.scannedRawPaths) st.scannedRawPaths = 0;
  for (uint32_t j = st.scannedRawPaths; j < rawCount; ++j) examineRawPath(j, rawCount);
  st.scannedRawPaths = rawCount;
  KelTraceLog(KEL_TRACE_CLASS_TABLE, "END Init Controllers\n");
  return KEL_OK;
}

// The table is built even when the bus scan reports an error, and the scan's status is what the
// caller gets back. The clocks follow the table because the clock call needs valid controller
// numbers.
uint32_t kelInitialize(uint8_t devType) {
  KelState &st = kelState();
  st.devTypeOriginal = devType;
  uint32_t rc = psBusScan(devType, 0);
  InitControllers(0);
  for (uint32_t n = 0; n < st.numControllers; ++n) kelSetRealTimeClock(n);
  return rc;
}

uint32_t kelRescanControllers() {
  KelState &st = kelState();
  // New controllers are appended, so the numbers from the old count upwards are the ones just
  // found, and their clocks alone are set. With 2 before and 3 after, controller 2 gets the time.
  uint32_t before = st.numControllers;
  psBusScan(st.devTypeOriginal, 1);
  InitControllers(1);
  for (uint32_t n = before; n < st.numControllers; ++n) kelSetRealTimeClock(n);
  return KEL_OK;
}

uint32_t kelTerminate() {
  KelState &st = kelState();
  kelResetConfigState();
  psTerminate();
  if (st.bMutexCreated) {
    for (auto &m : st.controllerMutex) {
      psDestroyMutex(m);
      m = nullptr;
    }
    // Cleared along with the handles so that a later InitControllers creates the mutexes again.
    st.bMutexCreated = 0;
  }
  return KEL_OK;
}

uint32_t kelGetNumControllers(uint32_t &count) {
  count = kelState().numControllers;
  return KEL_OK;
}

// An invalid number gives KEL_NO_PATH without a trace line, unlike the calls that use
// kelCheckController.
uint8_t kelGetCurrentRawController(uint32_t controller) {
  if (!kelValidController(controller)) return KEL_NO_PATH;
  return kelState().ControllerInfo[controller].currentPath;
}

uint32_t kelGetTransferPath(uint32_t controller, uint32_t &path) {
  if (!kelCheckController(controller, "kelGetTransferPath")) return KEL_ERR_INVALID_CONTROLLER;
  int value = 0;
  // A platform failure is reported with the same code as a bad number, and path is left unchanged
  // in both cases.
  if (psGetTransferPath(kelState().ControllerInfo[controller].currentPath, &value) != 0)
    return KEL_ERR_INVALID_CONTROLLER;
  path = uint32_t(value);
  return KEL_OK;
}
