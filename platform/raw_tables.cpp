/*
 * Holds the tables of raw controllers and decides, for an external candidate, whether it is new, a
 * partner or another path to a known record. The candidate sits in the record just past the
 * counted ones until SetController raises numRawControllers, which brings it within reach of the
 * bounds checks in the query functions. Queries check the number first; those that read an address
 * or kernel number then take the lock of that record.
 */
#include "platform/raw_tables.h"

#include "platform/trace.h"

#include <cstring>

CtlrHandleRecord ctlrHandle[kMaxRawControllers];
ControllerRecord Controllers[kMaxRawControllers];
std::atomic<uint32_t> numRawControllers{0};
std::atomic<uint32_t> numTolvaControllers{0};
std::atomic<uint32_t> numUlmarControllers{0};
std::atomic<uint32_t> numJBODEnclosures{0};
int kernelDeviceHandle = -1;
uint32_t kernelControllerCount = 0;
std::string discoveryFilePath;

namespace {
// Indexed by raw number, so a record's lock stays the same when a rescan gives the record another
// path.
std::mutex rawLocks[kMaxRawControllers];
std::shared_mutex kernelLock;

void traceNodeName(const uint8_t *name) {
  KelTraceLog(KEL_TRACE_PATHS, "%02x %02x %02x %02x %02x %02x %02x %02x\n", name[0], name[1], name[2], name[3],
              name[4], name[5], name[6], name[7]);
}
}

const char *psTransferPathName(int path) {
  static const char *const names[] = {"TRANSFERPATH_TOLVA", "TRANSFERPATH_ULMAR_FIBRE", "TRANSFERPATH_ULMAR_ETHERNET",
                                      "TRANSFERPATH_ULMAR_FIBRE_ALT", "TRANSFERPATH_ULMAR_FIBRE_ENCLOSURE"};
  return path >= 0 && path <= 4 ? names[path] : "INVALID PATH";
}

uint32_t psGetNumRawControllers() { return numRawControllers; }

int psGetControllerLocation(uint32_t n, int *host, uint8_t *channel, uint8_t *target, uint8_t *lun, int *partner) {
  if (n >= numRawControllers) return -1;
  std::lock_guard<std::mutex> hold(psRawControllerLock(n)); // a rescan may give it another path
  const ControllerRecord &c = Controllers[n];
  if (host) *host = c.host;
  if (channel) *channel = c.channel;
  if (target) *target = c.target;
  if (lun) *lun = c.lun;
  if (partner) *partner = c.partner;
  return 0;
}

uint32_t psGetTransferPath(int n, int *path) {
  // The sign is tested before the cast, since a negative n would turn into a large unsigned
  // number.
  if (n < 0 || uint32_t(n) >= numRawControllers) return 0xFF000001;
  if (path) *path = ctlrHandle[n].transferPath;
  return 0;
}

uint32_t psIsJBOD(int n, uint8_t *flag) {
  if (n < 0 || uint32_t(n) >= numRawControllers) return 0xFF000001;
  if (flag) *flag = (ctlrHandle[n].status & kRawJbod) ? 1 : 0;
  return 0;
}

// Expects the caller to have put the candidate's handle, name and address in record
// numRawControllers already; info supplies the slot and the two node names. Known records with the
// same node names are either the same controller (equal slot) or its partner (other slot).
bool SetController(const uint8_t *info) {
  uint32_t candidate = numRawControllers;
  // Candidate 126 is the last one accepted, which leaves record 127 unused.
  if (candidate >= kMaxRawControllers - 1) return false;
  // The slot is the high half of the byte: 0x10 gives slot 1.
  uint8_t slot = uint8_t(info[0x218] >> 4);
  const uint8_t *node0 = info + 0x21C, *node1 = info + 0x228;
  uint8_t partner = 255;
  for (uint32_t i = 0; i < numRawControllers; ++i) {
    ControllerRecord &known = Controllers[i];
    // Internal records keep serial bytes in the node fields, so they must not be compared with
    // node names; enclosures are left out of the match as well.
    if (ctlrHandle[i].transferPath == TRANSFERPATH_TOLVA || ctlrHandle[i].transferPath == TRANSFERPATH_ULMAR_FIBRE_ENCLOSURE)
      continue;
    if (std::memcmp(known.node0, node0, 8) != 0 || std::memcmp(known.node1, node1, 8) != 0) continue;
    if (known.slot == slot) {
      // The found bit separates a record already reached in this scan, where the candidate is a
      // duplicate, from one still waiting for its path.
      if (ctlrHandle[i].status & kRawFound) {
        KelTraceLog(KEL_TRACE_PATHS, "SetController: Already found path to controller.  Returning false.\n");
        return false;
      }
      // A path to a known controller: the known record takes it, under the
      // lock its commands read the name under.
      {
        std::lock_guard<std::mutex> hold(psRawControllerLock(i));
        ctlrHandle[i].handle = ctlrHandle[candidate].handle;
        std::memcpy(ctlrHandle[i].name, ctlrHandle[candidate].name, sizeof ctlrHandle[i].name);
        ctlrHandle[i].status |= kRawFound;
        const ControllerRecord &c = Controllers[candidate];
        known.host = c.host;
        known.channel = c.channel;
        known.target = c.target;
        known.lun = c.lun;
        known.extra = c.extra;
      }
      KelTraceLog(KEL_TRACE_PATHS, "SetController: Found controller %d in slot %x.\n", int(i), slot);
      // The counters stay as they are: the candidate's data now lives in record i, and the
      // candidate's own record is not counted.
      return true;
    }
    // An existing partner link is kept. The search goes on after a partner match, because a later
    // record may still be the candidate itself.
    if (known.partner == 255) {
      std::lock_guard<std::mutex> hold(psRawControllerLock(i));
      known.partner = uint8_t(candidate);
      KelTraceLog(KEL_TRACE_PATHS, "SetController: Found partner %d in slot %x.\n", int(i), known.slot);
    }
    partner = uint8_t(i);
  }
  ControllerRecord &c = Controllers[candidate];
  c.partner = partner;
  c.faultTolerance = 1;
  c.slot = slot;
  std::memcpy(c.node0, node0, 8);
  std::memcpy(c.node1, node1, 8);
  ctlrHandle[candidate].status |= kRawFound;
  ++numUlmarControllers;
  // Raised only after the record is filled, so a reader that passes the bounds check finds a
  // complete record.
  ++numRawControllers;
  KelTraceLog(KEL_TRACE_PATHS, "SetController: numRawControllers = %d, slot=%d.\n", int(numRawControllers), slot);
  traceNodeName(c.node0);
  traceNodeName(c.node1);
  return true;
}

// The mutex is not recursive: a caller that holds it must not call psKernelNumber or
// psGetControllerLocation for the same controller.
std::mutex &psRawControllerLock(uint32_t n) { return rawLocks[n % kMaxRawControllers]; }

std::shared_mutex &psKernelDeviceLock() { return kernelLock; }

int psKernelNumber(uint32_t n) {
  if (n >= numRawControllers) return -1;
  std::lock_guard<std::mutex> hold(psRawControllerLock(n));
  return ctlrHandle[n].transferPath == TRANSFERPATH_TOLVA ? ctlrHandle[n].kernelNumber : -1;
}

// Forgets the handles without closing them, and leaves the kernel device, its controller count and
// discoveryFilePath as they were.
void psResetRawTables() {
  for (uint32_t i = 0; i < kMaxRawControllers; ++i) {
    ctlrHandle[i] = CtlrHandleRecord{};
    Controllers[i] = ControllerRecord{};
  }
  numRawControllers = 0;
  numTolvaControllers = 0;
  numUlmarControllers = 0;
  numJBODEnclosures = 0;
}
