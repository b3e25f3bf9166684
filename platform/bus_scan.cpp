/*
 * Finds storage controllers and enclosures and records them in the parallel tables ctlrHandle and
 * Controllers. Each device is tried in the slot at index numRawControllers, just past the counted
 * entries: its records are filled first and commands are sent through that slot, and a slot that
 * does not get counted is overwritten by the next candidate. psBusScan clears the found marks,
 * resets the tables unless it rescans, and then runs the internal, external and JBOD scans that
 * its flags ask for. On a rescan a known internal controller or enclosure is matched by its id and
 * keeps its index.
 */
#include "platform/bus_scan.h"
#include "platform/device_io.h"
#include "platform/host_devices.h"
#include "platform/raw_tables.h"
#include "platform/status.h"

#include "platform/trace.h"
#include "protocol/bytes.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <shared_mutex>
#include <strings.h>
#include <vector>

namespace {

constexpr size_t kInquiryLength = 96;
constexpr size_t kInfoLength = 1024;
constexpr size_t kVendorLineMax = 131;

const char *boolText(int v) { return v ? "TRUE" : "FALSE"; }

// Stops one entry short, so the candidate slot at index numRawControllers still lies inside both
// tables.
bool tableFull() { return numRawControllers >= kMaxRawControllers - 1; }

void setName(uint32_t n, const std::string &path) {
  std::memset(ctlrHandle[n].name, 0, sizeof ctlrHandle[n].name);
  std::strncpy(ctlrHandle[n].name, path.c_str(), sizeof ctlrHandle[n].name - 1);
}

// "sg" entries of "/dev" in number order (sg2 before sg10).
int sgEntries(std::vector<std::string> &paths) {
  std::vector<std::string> names;
  if (host::hostDevices().listFolder("/dev", names) != 0) return -1;
  std::erase_if(names, [](const std::string &n) { return n.rfind("sg", 0) != 0; });
  // Comparing the length first gives number order without parsing: "sg9" (3) comes before "sg10"
  // (4), which plain text order would reverse.
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (auto &n : names) paths.push_back("/dev/" + n);
  return 0;
}

// Asks slot n for 96 bytes; the slot's handle must be set before. The received count is not passed
// on, so callers hand in zeroed buffers, and bytes that nothing wrote read as 0.
uint32_t inquiry(uint32_t n, uint8_t page, uint8_t *out) {
  const uint8_t cdb[6] = {0x12, 0, page, 0, uint8_t(kInquiryLength), 0};
  uint32_t got = 0;
  return psSendCdb(n, cdb, sizeof cdb, QRC_XFER_FROM_DEVICE, out, kInquiryLength, &got);
}

// Opens path, asks its SCSI address and prepares the candidate record.
// Returns the open descriptor, or -1 with the status in status.
int openCandidate(const std::string &path, int transferPath, uint32_t &status) {
  uint32_t n = numRawControllers;
  auto &dev = host::hostDevices();
  int fd = dev.open(path, O_RDWR);
  if (fd < 0) {
    KelTraceLog(KEL_TRACE_ERROR, "Unable to open device %s\n", path.c_str());
    status = PS_CANNOT_OPEN;
    return -1;
  }
  uint8_t id[host::kScsiIdSize] = {};
  if (dev.ioctl(fd, host::kIoctlScsiId, id) < 0) {
    KelTraceLog(KEL_TRACE_ERROR, "Unable to get the SCSI address of %s\n", path.c_str());
    dev.close(fd);
    status = PS_NOT_CONTROLLER;
    return -1;
  }
  host::ScsiId a = host::decodeScsiId(id);
  ctlrHandle[n] = CtlrHandleRecord{};
  Controllers[n] = ControllerRecord{};
  ctlrHandle[n].handle = fd;
  ctlrHandle[n].transferPath = transferPath;
  setName(n, path);
  Controllers[n].host = uint8_t(a.host);
  Controllers[n].channel = uint8_t(a.channel);
  Controllers[n].target = uint8_t(a.target);
  Controllers[n].lun = uint8_t(a.lun);
  return fd;
}

// Closes a candidate's device; no record keeps the closed descriptor.
void closeCandidate(int fd) {
  host::hostDevices().close(fd);
  // The bound includes the candidate slot as well as the counted records, because takeEnclosure
  // may have copied the descriptor into an older one. The system may give the same number to the
  // next open, and a record still holding it would then address another device.
  for (uint32_t i = 0; i <= numRawControllers && i < kMaxRawControllers; ++i) {
    std::lock_guard<std::mutex> hold(psRawControllerLock(i));
    if (ctlrHandle[i].handle == fd && ctlrHandle[i].transferPath != TRANSFERPATH_TOLVA) ctlrHandle[i].handle = -1;
  }
}

// Accepts a reply with a type (byte 2) other than 0, a width (byte 6) on the list and a bus type
// (byte 1) up to 3. A width of 32 passes for internal controllers but not with the list {1, 8,
// 16}.
bool validInfo(const uint8_t *info, std::initializer_list<uint8_t> widths) {
  return info[2] != 0 && std::find(widths.begin(), widths.end(), info[6]) != widths.end() && info[1] <= 3;
}

// Records JBOD enclosure candidate n under its 8-byte id.
void takeEnclosure(const uint8_t *id) {
  uint32_t n = numRawControllers;
  for (uint32_t i = 0; i < numRawControllers; ++i) {
    if (ctlrHandle[i].transferPath != TRANSFERPATH_ULMAR_FIBRE_ENCLOSURE || std::memcmp(Controllers[i].node0, id, 8))
      continue;
    // psBusScan cleared this mark at its start, so a set mark means another path was taken in this
    // scan; the first one stays.
    if (ctlrHandle[i].status & kRawFound) {
      KelTraceLog(KEL_TRACE_SCAN, "Already found path to JBOD.\n");
      return;
    }
    // Known from an earlier scan: the old record takes over the new path and keeps its index. The
    // descriptor copied here is set to -1 again by closeCandidate.
    ctlrHandle[i].handle = ctlrHandle[n].handle;
    std::memcpy(ctlrHandle[i].name, ctlrHandle[n].name, sizeof ctlrHandle[i].name);
    ctlrHandle[i].status |= kRawFound;
    Controllers[i].host = Controllers[n].host;
    Controllers[i].channel = Controllers[n].channel;
    Controllers[i].target = Controllers[n].target;
    Controllers[i].lun = Controllers[n].lun;
    return;
  }
  ControllerRecord &c = Controllers[n];
  c.partner = 255;
  c.faultTolerance = 0;
  c.slot = 0;
  std::memcpy(c.node0, id, 8);
  ctlrHandle[n].status = kRawFound;
  ++numJBODEnclosures;
  // Counting the slot makes the candidate permanent; openCandidate had already filled its address,
  // name and transport.
  ++numRawControllers;
}

bool jbodByDiagnostic(uint32_t n, uint8_t *id) {
  uint8_t inq[kInquiryLength] = {};
  if (inquiry(n, 0, inq) != PS_OK || inq[0] != 0 || !(inq[6] & 0x40)) return false;
  uint8_t page[kInquiryLength] = {};
  const uint8_t cdb[6] = {0x1C, 0x01, 0x01, 0, 0x60, 0};
  uint32_t got = 0;
  if (psSendCdb(n, cdb, sizeof cdb, QRC_XFER_FROM_DEVICE, page, sizeof page, &got) != PS_OK) return false;
  // The name text starts at byte 20, which leaves 96 - 20 = 76 bytes to compare; the id taken
  // below is bytes 12 to 19.
  if (psEvalJBODCandidateID(reinterpret_cast<const char *>(page + 20), sizeof page - 20) != PS_OK) return false;
  std::memcpy(id, page + 12, 8);
  return true;
}

bool jbodByInquiry(uint32_t n, uint8_t *id) {
  uint8_t inq[kInquiryLength] = {};
  if (inquiry(n, 0, inq) != PS_OK || inq[0] != 0x0D) return false;
  if (psEvalJBODCandidateID(reinterpret_cast<const char *>(inq + 8), sizeof inq - 8) != PS_OK) {
    KelTraceLog(KEL_TRACE_SCAN, "invalid vendor/product id\n");
    return false;
  }
  uint8_t page[kInquiryLength] = {};
  if (inquiry(n, 0x83, page) != PS_OK) return false;
  std::memcpy(id, page + 8, 8);
  return true;
}

// Tries each SCSI generic device with given until the table is full, then
// traces how many were found ("Number of <what> Found") and the names of
// the entries on transferPath.
uint32_t scanSgDevices(uint32_t (*given)(const std::string &), const char *what, const std::atomic<uint32_t> &found,
                       int transferPath) {
  std::vector<std::string> paths;
  if (sgEntries(paths) != 0) return PS_CANNOT_OPEN;
  for (const auto &path : paths) {
    if (tableFull()) break;
    // A refused device does not end the scan; only a failure to list /dev is reported to the
    // caller.
    given(path);
  }
  KelTraceLog(KEL_TRACE_SCAN, "Number of %s Found: %d\n", what, int(found));
  for (uint32_t i = 0; i < numRawControllers; ++i)
    if (ctlrHandle[i].transferPath == transferPath) KelTraceLog(KEL_TRACE_SCAN, "  %s\n", ctlrHandle[i].name);
  return PS_OK;
}

} // namespace

uint32_t psBusScan(int flags, int rescan) {
  // Only the low byte counts: 0x100 becomes 0 and is a full scan, 1 stays a rescan.
  rescan &= 0xFF;
  // Dropped even on a rescan, so that a mark tells of this scan and not of an earlier one;
  // takeEnclosure relies on that.
  for (auto &h : ctlrHandle) h.status &= ~kRawFound;
  if (!rescan) psResetRawTables();
  if (flags & PS_SCAN_INTERNAL) {
    KelTraceLog(KEL_TRACE_SCAN, "psBusScan: Calling psBusScanTolva, rescan = %s.\n", boolText(rescan));
    psBusScanTolva();
  }
  if (flags & PS_SCAN_EXTERNAL) {
    KelTraceLog(KEL_TRACE_SCAN, "psBusScan: Calling psBusScanUlmar, rescan = %s.\n", boolText(rescan));
    psBusScanUlmar();
  }
  if (flags & PS_SCAN_JBOD) {
    KelTraceLog(KEL_TRACE_SCAN, "psBusScan: Calling psBusScanJBOD, rescan = %s.\n", boolText(rescan));
    psBusScanJBOD();
  }
  // The last candidate may have left data in the uncounted slot; it is blanked so that nothing
  // just past the end looks like an entry.
  if (numRawControllers < kMaxRawControllers) {
    ctlrHandle[numRawControllers] = CtlrHandleRecord{};
    Controllers[numRawControllers] = ControllerRecord{};
  }
  KelTraceLog(KEL_TRACE_SCAN, "psBusScan: numRawControllers = %d\n", int(numRawControllers));
  for (uint32_t i = 0; i < numRawControllers; ++i) {
    const CtlrHandleRecord &h = ctlrHandle[i];
    const ControllerRecord &c = Controllers[i];
    KelTraceLog(KEL_TRACE_SCAN,
                "raw %d: handle %d, path %s (%d), status %x, name %s, slot %d, ft %d, partner %d\n"
                "  node0 %02x%02x%02x%02x%02x%02x%02x%02x node1 %02x%02x%02x%02x%02x%02x%02x%02x\n",
                int(i), h.handle, psTransferPathName(h.transferPath), h.transferPath, h.status, h.name, c.slot,
                c.faultTolerance, c.partner, c.node0[0], c.node0[1], c.node0[2], c.node0[3], c.node0[4], c.node0[5],
                c.node0[6], c.node0[7], c.node1[0], c.node1[1], c.node1[2], c.node1[3], c.node1[4], c.node1[5],
                c.node1[6], c.node1[7]);
  }
  return PS_OK;
}

uint32_t psBusScanTolva() {
  auto &dev = host::hostDevices();
  int count = 0, handle = -1;
  {
    // Commands in flight hold the device shared: it is swapped between them.
    std::unique_lock<std::shared_mutex> hold(psKernelDeviceLock());
    if (kernelDeviceHandle >= 0) dev.close(kernelDeviceHandle);
    kernelDeviceHandle = handle = dev.open(host::kKernelDevice, O_RDWR | O_NONBLOCK);
    // An ioctl error is negative and becomes 0 controllers; the count also stays 0 when the open
    // failed.
    if (handle >= 0) count = std::max(dev.ioctl(handle, host::kIoctlControllerCount, {}), 0);
    kernelControllerCount = uint32_t(count);
  }
  if (handle < 0) {
    // The records and counters stay: a rescan must not cut the external
    // controllers off the table.
    KelTraceLog(KEL_TRACE_ERROR, "psBusScanTolva: cannot open %s\n", host::kKernelDevice);
    return PS_BAD_ARGUMENT;
  }
  KelTraceLog(KEL_TRACE_SCAN, "psBusScanTolva: %d controllers\n", count);
  // The exclusive hold has ended here, which it must: the evaluation sends commands, and those
  // take the device shared.
  for (int i = 0; i < count && !tableFull(); ++i) psEvalTolvaCandidate(uint32_t(i), handle);
  return PS_OK;
}

// Tries kernel controller i. PS_OK means a new record; a known controller has its record refreshed
// and still returns PS_INVALID_DATA, as nothing was added.
uint32_t psEvalTolvaCandidate(uint32_t i, int handle) {
  uint32_t n = numRawControllers;
  if (tableFull()) return PS_BAD_ARGUMENT;
  ctlrHandle[n] = CtlrHandleRecord{};
  Controllers[n] = ControllerRecord{};
  ctlrHandle[n].handle = handle;
  ctlrHandle[n].kernelNumber = int(i);
  setName(n, host::kKernelDevice);
  uint8_t command[64] = {};
  command[2] = 0x20;
  command[3] = 0x10;
  command[21] = 1;
  proto::put_u32le(&command[4], kInfoLength);
  std::vector<uint8_t> info(kInfoLength);
  uint32_t got = 0;
  if (psSendPCICmdCandidate(i, command, info.data(), kInfoLength, &got) != PS_OK) return PS_NOT_CONTROLLER;
  if (got == 0 || got > kInfoLength) {
    KelTraceLog(KEL_TRACE_ERROR, "Bad GetCtlrInfo return data size: %d\n", int(got));
    return PS_INVALID_DATA;
  }
  if (!validInfo(info.data(), {1, 8, 16, 32, 64})) {
    KelTraceLog(KEL_TRACE_ERROR, "Invalid controller data returned. type %d, width %d, bus type %d\n", info[2],
                info[6], info[1]);
    return PS_INVALID_DATA;
  }
  const uint8_t *serial = &info[0x60];
  for (uint32_t k = 0; k < numRawControllers; ++k) {
    if (ctlrHandle[k].transferPath != TRANSFERPATH_TOLVA) continue;
    if (std::memcmp(Controllers[k].node0, serial, 8) || std::memcmp(Controllers[k].node1, serial + 8, 8)) continue;
    KelTraceLog(KEL_TRACE_SCAN, "Found dup controller %d\n", int(k));
    // The kernel may number it anew after a change of its controllers.
    std::lock_guard<std::mutex> hold(psRawControllerLock(k));
    ctlrHandle[k].status |= kRawFound;
    ctlrHandle[k].handle = handle;
    ctlrHandle[k].kernelNumber = int(i);
    return PS_INVALID_DATA;
  }
  ControllerRecord &c = Controllers[n];
  c.partner = 255;
  c.faultTolerance = 0;
  c.slot = 255;
  std::memcpy(c.node0, serial, 8);
  std::memcpy(c.node1, serial + 8, 8);
  ctlrHandle[n].transferPath = TRANSFERPATH_TOLVA;
  ctlrHandle[n].status = kRawFound;
  ++numRawControllers;
  ++numTolvaControllers;
  return PS_OK;
}

uint32_t psBusScanUlmar() {
  return scanSgDevices(psBusScanUlmarGivenName, "Controllers", numUlmarControllers, TRANSFERPATH_ULMAR_FIBRE);
}

uint32_t psBusScanUlmarDevfs() {
  auto &dev = host::hostDevices();
  std::vector<std::string> level{"/dev/scsi"};
  // Each round goes one folder deeper, as in /dev/scsi/host0/bus0/target3/lun0, keeping names that
  // contain the part. Only an unreadable /dev/scsi is an error; unreadable folders below it are
  // passed over.
  for (const char *part : {"host", "bus", "target", "lun"}) {
    std::vector<std::string> next;
    for (const auto &folder : level) {
      std::vector<std::string> names;
      if (dev.listFolder(folder, names) != 0) {
        if (folder == "/dev/scsi") return PS_CANNOT_OPEN;
        continue;
      }
      for (const auto &n : names)
        if (n.find(part) != std::string::npos) next.push_back(folder + "/" + n);
    }
    level = std::move(next);
  }
  for (const auto &folder : level) {
    std::vector<std::string> names;
    if (dev.listFolder(folder, names) != 0) continue;
    for (const auto &n : names)
      if (n.find("generic") != std::string::npos && !tableFull()) psBusScanUlmarGivenName(folder + "/" + n);
  }
  return PS_OK;
}

uint32_t psBusScanUlmarGivenName(const std::string &path) {
  if (tableFull()) return PS_BAD_ARGUMENT;
  uint32_t status = PS_OK;
  int fd = openCandidate(path, TRANSFERPATH_ULMAR_FIBRE, status);
  if (fd < 0) return status;
  status = psEvalUlmarCandidate(path, fd);
  // Closed whether or not the device was accepted: the scan holds each external device open only
  // while it tests it.
  closeCandidate(fd);
  return status;
}

// Applies the tests in turn and stops at the first that fails: device type, maker or vendor text,
// then the controller's own information. SetController gets only a reply that
// psCheckControllerInfo accepted, and its refusal ends in PS_INVALID_DATA.
uint32_t psEvalUlmarCandidate(const std::string &path, int handle) {
  uint32_t n = numRawControllers;
  ctlrHandle[n].handle = handle;
  setName(n, path);
  uint8_t inq[kInquiryLength] = {};
  if (inquiry(n, 0, inq) != PS_OK) return PS_NOT_CONTROLLER;
  if (inq[0] != 0) {
    KelTraceLog(KEL_TRACE_SCAN, "Device %s is not a DASD device\n", path.c_str());
    return PS_NOT_CONTROLLER;
  }
  if (uint32_t s = psEvalWWN(path, inq); s != PS_OK) {
    KelTraceLog(KEL_TRACE_SCAN, "psEvalWWN failed => not a ctlr\n");
    return s;
  }
  std::vector<uint8_t> info(kInfoLength);
  if (uint32_t s = psCheckControllerInfo(path, info.data()); s != PS_OK) {
    KelTraceLog(KEL_TRACE_SCAN, "psCheckControllerInfo failed => not a ctlr\n");
    return s;
  }
  uint8_t target = Controllers[n].target;
  if (!SetController(info.data())) return PS_INVALID_DATA;
  KelTraceLog(KEL_TRACE_SCAN, "passing on device at %s - Target id = %x\n", path.c_str(), target);
  return PS_OK;
}

uint32_t psEvalWWN(const std::string &path, const uint8_t *inquiry) {
  // Three bytes, highest first: 12 34 56 gives 0x123456.
  uint32_t company = (uint32_t(inquiry[42]) << 16) | (uint32_t(inquiry[43]) << 8) | inquiry[44];
  if (company == 0) {
    KelTraceLog(KEL_TRACE_SCAN, "Device WWN all zero's\n");
  } else if (company == host::kMakerCompanyId) {
    return PS_OK;
  } else {
    KelTraceLog(KEL_TRACE_SCAN, "Device %s WWN company id %06x is not %06x\n", path.c_str(), company,
                host::kMakerCompanyId);
  }
  // A zero or foreign company id is not final: the vendor text from byte 8 can still match the
  // dictionary. inquiry must hold 96 bytes, as 88 are passed on.
  return psEvalJBODCandidateID(reinterpret_cast<const char *>(inquiry + 8), kInquiryLength - 8);
}

uint32_t psEvalJBODCandidateID(const char *id, size_t idLength) {
  // discoveryFilePath is joined as it stands, so it must end in '/'.
  std::string file = (discoveryFilePath.empty() ? std::string("/etc/") : discoveryFilePath) + "oemvendr.ids";
  std::vector<std::string> lines;
  if (host::hostDevices().readLines(file, lines) != 0) {
    KelTraceLog(KEL_TRACE_SCAN, "No %s => not a ctlr\n", file.c_str());
    return PS_NOT_CONTROLLER;
  }
  for (auto &line : lines) {
    // Lines longer than 131 characters lose the rest.
    size_t length = std::min(line.size(), kVendorLineMax);
    // A line matches as a prefix, ignoring case: "abc" accepts "ABC 9000". A line longer than
    // idLength is skipped, which keeps the comparison inside id.
    if (length <= idLength && strncasecmp(id, line.c_str(), length) == 0) return PS_OK;
  }
  KelTraceLog(KEL_TRACE_SCAN, "No match found in oem dictionary => not a ctlr\n");
  return PS_NOT_CONTROLLER;
}

uint32_t psCheckControllerInfo(const std::string &path, uint8_t *info) {
  // Bytes 7 and 8 hold the reply length, highest first: 04 00 is 1024, the same as kInfoLength.
  // Both must change together.
  const uint8_t cdb[10] = {0x22, 0, 1, 0, 0, 0, 0, 0x04, 0x00, 0};
  uint32_t got = 0;
  if (psSendCdb(numRawControllers, cdb, sizeof cdb, QRC_XFER_FROM_DEVICE, info, kInfoLength, &got) != PS_OK) {
    KelTraceLog(KEL_TRACE_ERROR, "psCheckControllerInfo: Device %s FAILED VQRCIOCTL_GETCONTROLLERINFO cmd\n",
                path.c_str());
    return PS_BAD_ARGUMENT;
  }
  // The size is tested before validInfo looks at the bytes, so an empty reply is refused whatever
  // the buffer held.
  if (got == 0 || got > kInfoLength || !validInfo(info, {1, 8, 16})) return PS_BAD_ARGUMENT;
  return PS_OK;
}

uint32_t psBusScanJBOD() {
  return scanSgDevices(psBusScanJBODGivenName, "Enclosures", numJBODEnclosures, TRANSFERPATH_ULMAR_FIBRE_ENCLOSURE);
}

uint32_t psBusScanJBODGivenName(const std::string &path) {
  if (tableFull()) return PS_BAD_ARGUMENT;
  uint32_t status = PS_OK;
  int fd = openCandidate(path, TRANSFERPATH_ULMAR_FIBRE_ENCLOSURE, status);
  if (fd < 0) return status;
  uint8_t id[8] = {};
  uint32_t n = numRawControllers;
  bool found = jbodByDiagnostic(n, id) || jbodByInquiry(n, id);
  // Must come before closeCandidate, which clears the descriptor from whichever record
  // takeEnclosure put it in. A second path to a known enclosure also counts as found.
  if (found) takeEnclosure(id);
  closeCandidate(fd);
  return found ? PS_OK : PS_NOT_CONTROLLER;
}
