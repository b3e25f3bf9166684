// Raw controller tables of the storage platform layer: one record per path
// to a controller, filled by the bus scan (bus_scan.h) and read by the
// daemon's discovery and the storage-management library.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>

inline constexpr uint32_t kMaxRawControllers = 128;  // at most 127 used; the next is kept cleared

enum TransferPath : int {
  TRANSFERPATH_TOLVA = 0,               // kernel array driver (internal)
  TRANSFERPATH_ULMAR_FIBRE = 1,         // SCSI generic device (external)
  TRANSFERPATH_ULMAR_ETHERNET = 2,      // named only
  TRANSFERPATH_ULMAR_FIBRE_ALT = 3,     // named only
  TRANSFERPATH_ULMAR_FIBRE_ENCLOSURE = 4 // SCSI generic device (JBOD enclosure)
};

inline constexpr int kRawFound = 0x1;  // status bit: seen by the current scan
inline constexpr int kRawJbod = 0x2;   // status bit read by psIsJBOD (nothing sets it)

struct CtlrHandleRecord {
  int handle = -1;     // the open device; the kernel device's handle for internal controllers
  char name[256] = {}; // device path
  int transferPath = 0;
  int status = 0;
  int kernelNumber = -1; // internal: the kernel array driver's number of the controller; else -1
};

struct ControllerRecord {
  uint8_t slot = 0;     // 255 for internal controllers
  uint8_t partner = 255;
  uint8_t faultTolerance = 0;
  uint8_t host = 0, channel = 0, target = 0, lun = 0, extra = 0;
  uint8_t node0[8] = {}; // slot-0 node name; internal: serial bytes 0-7
  uint8_t node1[8] = {}; // slot-1 node name; internal: serial bytes 8-15
};

// A record that a sender reads (name, address, kernel number) changes only
// under psRawControllerLock of its number; the counters only grow during a
// rescan, so senders read them without a lock.
extern CtlrHandleRecord ctlrHandle[kMaxRawControllers];
extern ControllerRecord Controllers[kMaxRawControllers];
extern std::atomic<uint32_t> numRawControllers;
extern std::atomic<uint32_t> numTolvaControllers;
extern std::atomic<uint32_t> numUlmarControllers;
extern std::atomic<uint32_t> numJBODEnclosures;
// The kernel device, kept open after an internal scan (-1 when closed), and
// the number of controllers the kernel array driver reported then. Both
// change only under psKernelDeviceLock held exclusively; every kernel
// request holds it shared while it runs.
extern int kernelDeviceHandle;
extern uint32_t kernelControllerCount;
std::shared_mutex &psKernelDeviceLock();
// Folder of the accepted-vendor list "oemvendr.ids" ("/etc/" when empty).
extern std::string discoveryFilePath;

// Log name of a transfer path ("INVALID PATH" for an unknown value).
const char *psTransferPathName(int path);

// Number of raw controllers of the last scan.
uint32_t psGetNumRawControllers();

// Location of raw controller n: SCSI host, channel, target, LUN and the
// partner's raw number (255: none). 0; -1 when n >= numRawControllers
// (nothing written then).
int psGetControllerLocation(uint32_t n, int *host, uint8_t *channel, uint8_t *target, uint8_t *lun, int *partner);

// Transfer path of raw controller n. 0; PS_BAD_ARGUMENT when
// n >= numRawControllers (nothing written).
uint32_t psGetTransferPath(int n, int *path);

// JBOD query: flag = 1 when status bit kRawJbod is set. 0; PS_BAD_ARGUMENT
// when n >= numRawControllers.
uint32_t psIsJBOD(int n, uint8_t *flag);

// Records the external candidate being evaluated (record numRawControllers)
// from its 1024-byte controller information: a new raw controller, a new
// path to a known one, or its partner. true when taken; false when a path
// to it was already found by this scan.
bool SetController(const uint8_t *info);

// Serialises the commands of one raw controller (each command keeps its own
// open device; the lock keeps two of them off one controller at once) and
// guards the parts of its records that senders read.
std::mutex &psRawControllerLock(uint32_t n);

// The kernel array driver's number of internal raw controller n (read
// under its lock); -1 when n is not an internal raw controller.
int psKernelNumber(uint32_t n);

// Clears the tables and counters (a scan without rescan does this itself).
void psResetRawTables();
