// Enclosure services: the environment status of a controller's enclosures
// read into one cached 4 KB buffer, enumerations and indexed reads of its
// records, temperature thresholds and alarms written back as parameter
// pages, locating an enclosure and its information pages.
//
// Status buffer: byte 0 the page count; pages from byte 8, each a code, a
// big-endian u16 length of the rest, a record count and the records.
#include "kel/config_access.h"
#include "platform/trace.h"

#include "protocol/bytes.h"

#include <string>

namespace {

constexpr uint8_t kStartDiscovery = 129, kLocateDevice = 148, kGetEnvStatus = 215, kGetEnclosureInfo = 216,
                  kSetEnvParms = 217;
// Page codes of the status buffer. They index kRecordSize and the slot table in
// kelRefreshEnvStatus, so a new code needs an entry in both.
constexpr uint8_t kFans = 1, kSupplies = 2, kProbes = 3, kAlarms = 4, kUps = 5, kEnclosures = 6, kErrors = 7;
// Bytes per record, indexed by page code. Code 0 has size 0, which walkPages turns into a count of
// 0.
constexpr size_t kRecordSize[8] = {0, 4, 4, 8, 4, 4, 40, 8};
constexpr size_t kPagesAt = 8, kPageHead = 4;
constexpr size_t kPhysInfoEnclosure = 48;
// Packed status that kelRefreshEnvStatus substitutes when the command succeeds but the reply
// describes nothing.
constexpr uint32_t kNoSesDevice = 0x02098167;

// A view of one page's records. It owns nothing: records points into the controller's cached
// buffer and dangles once that buffer is replaced or freed.
struct Page {
  const uint8_t *records = nullptr;
  uint8_t count = 0;
  size_t recordSize = 0;
};

// Status of one controller. The buffer is allocated before the command runs, so its presence
// proves nothing; readers must test valid, which is set after the command has succeeded.
struct EnvCache {
  std::unique_ptr<std::array<uint8_t, KEL_ENV_BUFFER_SIZE>> buffer;  // GesBuf
  bool valid = false;
  // Filled in the slot order of kelRefreshEnvStatus, not by page code: index 0 holds enclosures, 5
  // probes and 6 alarms.
  std::array<uint8_t, 7> counts{};
  // The enumeration cursor, shared by every enumeration of the controller.
  Page cursor;
  // remaining counts down to the end of the page while index counts up; index is also the record
  // number given to callers.
  uint32_t remaining = 0, index = 0;
};

// Indexed directly by controller number, so the public functions check that number before they
// touch an entry.
std::array<EnvCache, KEL_MAX_CONTROLLERS> caches;

// Walks the pages; a page running past the buffer ends the walk, and a
// record count is cut to what the page's length holds.
template <typename Fn> void walkPages(const std::array<uint8_t, KEL_ENV_BUFFER_SIZE> &buf, Fn fn) {
  size_t at = kPagesAt;
  for (uint8_t n = 0; n < buf[0]; ++n) {
    if (at + kPageHead > buf.size()) return;
    uint8_t code = buf[at];
    size_t length = proto::get_u16be(&buf[at + 1]);
    // The length includes the count byte, so 0 is malformed and would make length - 1 wrap below.
    // The 3 covers the code and the length field, which the length leaves out.
    if (length == 0 || at + 3 + length > buf.size()) return;
    Page p;
    // An unknown code gets record size 0 and therefore no records, but its length still carries
    // the walk to the next page.
    p.recordSize = code < 8 ? kRecordSize[code] : 0;
    p.records = &buf[at + kPageHead];
    size_t fits = p.recordSize ? (length - 1) / p.recordSize : 0;
    p.count = uint8_t(std::min<size_t>(buf[at + 3], fits));
    if (!fn(code, p)) return;
    at += 3 + length;
  }
}

// Takes the first page with the code. out stays unchanged when there is none, which enumerate
// relies on after clearing its cursor.
bool findPage(uint32_t controller, uint8_t code, Page &out) {
  const EnvCache &c = caches[controller];
  if (!c.valid || !c.buffer) return false;
  bool found = false;
  walkPages(*c.buffer, [&](uint8_t pageCode, const Page &p) {
    if (pageCode != code) return true;
    // Copying is enough, since records points into the cached buffer and not into the walk's
    // temporary Page.
    out = p;
    found = true;
    return false;
  });
  return found;
}

// The page of an indexed read: 0xFF000005 without buffer or page,
// 0xFF000006 for an index past the count.
uint32_t indexed(uint32_t controller, const char *operation, uint8_t code, uint32_t index, const uint8_t *&record,
                 bool traceAll = true) {
  Page p;
  if (!caches[controller].valid) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: GesBuf has not been initialized.\n", operation);
    return KEL_ERR_UNINITIALIZED_BUFFER;
  }
  if (!findPage(controller, code, p)) {
    if (traceAll) KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: GesBuf has not been initialized.\n", operation);
    return KEL_ERR_UNINITIALIZED_BUFFER;
  }
  if (index >= p.count) {
    if (traceAll) KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: index out of bounds\n", operation);
    return KEL_ERR_INDEX_OUT_OF_BOUNDS;
  }
  record = p.records + index * p.recordSize;
  return KEL_OK;
}

// Reverses the first four bytes and copies the other 36 as they are. Callers therefore find the
// enclosure number, byte 2 of the raw record, in out[1], and raw byte 0 in out[3];
// kelGetTempOffsetKind depends on both.
void fillEnclosure(const uint8_t *r, std::span<uint8_t, 40> out) {
  out[0] = r[3];
  out[1] = r[2];
  out[2] = r[1];
  out[3] = r[0];
  std::copy(r + 4, r + 40, out.begin() + 4);
}

// Converts a raw probe record into signed values. Temperatures are stored with an offset of 20 or
// 10, chosen per enclosure by kelGetTempOffsetKind: a raw 45 becomes 25 with the wide offset and
// 35 with the narrow one.
uint32_t fillProbe(uint32_t controller, const uint8_t *r, uint8_t index, KelTempProbe &out) {
  out = KelTempProbe{};
  out.index = index;
  out.enclosure = r[2];
  out.status = r[0];
  // With both low status bits clear the readings are left at their reset values and the call still
  // succeeds, with index, enclosure and status filled in.
  if ((r[0] & 0x03) == 0) return KEL_OK;
  uint8_t wide = 1;
  if (uint32_t rc = kelGetTempOffsetKind(controller, r[2], wide)) return rc;
  uint32_t path = 0;
  if (uint32_t rc = kelGetTransferPath(controller, path)) return rc;
  int16_t o = wide ? 20 : 10;
  // A raw 0 stays 0 instead of turning into a negative temperature.
  auto shifted = [&](uint8_t v) { return int16_t(v ? v - o : 0); };
  // These two thresholds lose the offset only when the transfer path is nonzero; 0xFF is passed
  // through unchanged in either case.
  auto outer = [&](uint8_t v) { return int16_t(path != 0 && v != 0xFF ? v - o : v); };
  out.temperature = shifted(r[1]);
  // The order changes here: record bytes 5 and 6 come first in thresholds, then bytes 3 and 4.
  out.thresholds[0] = outer(r[5]);
  out.thresholds[1] = outer(r[6]);
  out.thresholds[2] = shifted(r[3]);
  out.thresholds[3] = shifted(r[4]);
  return KEL_OK;
}

// Starts (when first is set) and advances the cursor over page code. For
// element pages only records of the enclosure are handed out; every record
// passed consumes the cursor.
uint32_t enumerate(uint32_t controller, const char *operation, uint8_t code, bool byEnclosure, uint8_t enclosure,
                   uint8_t &first, const uint8_t *&record, uint8_t &index) {
  EnvCache &c = caches[controller];
  if (first) {
    if (!c.valid) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: GesBuf has not been initialized.\n", operation);
      return KEL_ERR_UNINITIALIZED_BUFFER;
    }
    // Cleared after the cache test, so a caller that meets an unfilled cache can refresh and call
    // again with first still set.
    first = 0;
    // Reset first because findPage leaves it alone when the page is missing; the count is then 0
    // and the call ends as an exhausted enumeration.
    c.cursor = Page{};
    findPage(controller, code, c.cursor);
    c.remaining = c.cursor.count;
    c.index = 0;
  }
  while (c.remaining) {
    const uint8_t *r = c.cursor.records + size_t(c.index) * c.cursor.recordSize;
    uint8_t i = uint8_t(c.index);
    --c.remaining;
    ++c.index;
    // Byte 2 holds the enclosure number in the fan, supply, probe, alarm and UPS records, the
    // pages enumerated by enclosure.
    if (!byEnclosure || r[2] == enclosure) {
      record = r;
      index = i;
      return KEL_OK;
    }
  }
  return KEL_ERR_DEVICE_NOT_FOUND;
}

// Run by the setters before they loop, so the counts and records they go through come from a fresh
// reply. A failure is traced under the caller's head and its logged status returned.
uint32_t refreshAndCount(uint32_t controller, const char *head) {
  uint32_t rc = kelRefreshEnvStatus(controller);
  if (rc) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s", head);
    return kelLogStatus(rc);
  }
  return KEL_OK;
}

uint32_t SetEnvParms(uint32_t controller, std::vector<uint8_t> &buffer) {
  if (!kelCheckController(controller, "SetEnvParms")) return KEL_ERR_INVALID_CONTROLLER;
  KelCommandBlock block{};
  return SendCommand(block, buffer.data(), uint32_t(buffer.size()), controller, KEL_DIR_TO_CONTROLLER, kSetEnvParms);
}

// Builds the one-page parameter buffer and sends it.
uint32_t sendEnvPage(uint32_t controller, uint8_t code, const std::vector<uint8_t> &records, uint8_t count) {
  size_t length = records.size();
  // Also keeps both 16-bit length fields from overflowing.
  if (length + 12 > KEL_ENV_BUFFER_SIZE) return KEL_ERR_NOT_ENOUGH_MEMORY;
  std::vector<uint8_t> buffer(length + 12, 0);
  buffer[0] = 1;
  proto::put_u16be(&buffer[1], uint16_t(length + 4));
  buffer[8] = code;
  // Counts the count byte and the records, the same rule by which walkPages reads a page.
  proto::put_u16be(&buffer[9], uint16_t(length + 1));
  buffer[11] = count;
  std::copy(records.begin(), records.end(), buffer.begin() + 12);
  return SetEnvParms(controller, buffer);
}

// sendEnvPage, a refusal traced under head and logged.
uint32_t kelSetEnvPage(uint32_t controller, const char *head, uint8_t code, const std::vector<uint8_t> &records,
                       uint8_t count) {
  uint32_t rc = sendEnvPage(controller, code, records, count);
  if (rc) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s", head);
    // A packed status loses its top byte, so 0x02098167 is logged as 0x98167. Codes from
    // 0xFF000000 up are the library's own, such as the one for an oversized page, and are kept
    // whole.
    return kelLogStatus(rc < 0xFF000000 ? rc & 0xFFFFFF : rc);
  }
  return KEL_OK;
}

} // namespace

// Replaces the controller's cached status. Indexed reads and new enumerations need a successful
// call first, and one that fails after the controller check leaves the cache invalid even if it
// was valid before.
uint32_t kelRefreshEnvStatus(uint32_t controller) {
  if (!kelCheckController(controller, "kelGetAllEnvStatus")) return KEL_ERR_INVALID_CONTROLLER;
  EnvCache &c = caches[controller];
  // The new buffer starts zeroed, so bytes that a short reply does not reach read as 0 and not as
  // old records.
  c.buffer = std::make_unique<std::array<uint8_t, KEL_ENV_BUFFER_SIZE>>();
  c.valid = false;
  c.counts = {};
  c.cursor = Page{};  // the old buffer is gone: no enumeration continues into it
  c.remaining = 0;
  KelCommandBlock block{};
  block[22] = 0xFF;
  uint32_t packed =
      SendCommand(block, c.buffer->data(), uint32_t(c.buffer->size()), controller, KEL_DIR_FROM_CONTROLLER, kGetEnvStatus);
  const auto &buf = *c.buffer;
  if (packed == 0) {
    uint8_t pages = buf[0];
    // Either no pages at all, or a single page whose count byte, the fourth of its head, is 0.
    bool empty = pages == 0 || (pages == 1 && buf[kPagesAt + 3] == 0);
    // Turned into a failure before kelFinishCommand, so an empty reply takes the same path as a
    // refused command and valid stays false.
    if (empty) packed = kNoSesDevice;
  }
  uint32_t rc = kelFinishCommand(packed, "kelRefreshEnvStatus Error: ",
                                 {{KEL_CTL_BUSY, "Controller is busy\n"},
                                  {KEL_CTL_INVALID_PARAMETER, "Invalid parameter in CDB\n"},
                                  {KEL_CTL_NO_TEMPORARY_MEMORY, "Cannot get temporary memory\n"},
                                  {0x98125, "More than 32 enclosures attached, cannot return data\n"},
                                  {KEL_CTL_ALLOCATION_TOO_SMALL,
                                   "Pages requested would exceed maximum 4096 byte data size\n"}});
  if (rc) return rc;
  c.valid = true;
  walkPages(buf, [&](uint8_t code, const Page &p) {
    // Order of the counts: enclosures, fans, supplies, UPS units, errors,
    // probes, alarms.
    static constexpr int slot[8] = {-1, 1, 2, 5, 6, 3, 0, 4};
    // A page that is absent leaves its count at the 0 set above. Probes, code 3, go to slot 5 and
    // enclosures, code 6, to slot 0.
    if (code < 8 && slot[code] >= 0) c.counts[size_t(slot[code])] = p.count;
    return true;
  });
  return KEL_OK;
}

uint32_t kelFreeEnvStatus(uint32_t controller) {
  if (!kelCheckController(controller, "kelFreeEnvStatus")) return KEL_ERR_INVALID_CONTROLLER;
  EnvCache &c = caches[controller];
  if (!c.valid) return KEL_ERR_UNINITIALIZED_BUFFER;
  // Releases the buffer and resets cursor, counts and valid together; a second call returns
  // KEL_ERR_UNINITIALIZED_BUFFER.
  c = EnvCache{};
  return KEL_OK;
}

uint32_t kelGetNumEnclosureElements(uint32_t controller, std::span<uint8_t, 7> counts) {
  if (!kelCheckController(controller, "kelGetNumEnclosureElements")) return KEL_ERR_INVALID_CONTROLLER;
  if (!caches[controller].valid) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelGetNumEnclosureElements: GesBuf has not been initialized.\n");
    return KEL_ERR_UNINITIALIZED_BUFFER;
  }
  std::copy(caches[controller].counts.begin(), caches[controller].counts.end(), counts.begin());
  return KEL_OK;
}

uint32_t kelEnumerateEnclosures(uint32_t controller, std::span<uint8_t, 40> out, uint8_t &first) {
  if (!kelCheckController(controller, "kelEnumerateEnclosures")) return KEL_ERR_INVALID_CONTROLLER;
  // Traced before the cache is tested; an invalid cache has zeroed counts, so this shows 0.
  if (first) KelTraceLog(KEL_TRACE_CLASS_DETAIL, "EnumerateEnclosures: %d enclosures\n", caches[controller].counts[0]);
  const uint8_t *r = nullptr;
  uint8_t index = 0;
  if (uint32_t rc = enumerate(controller, "kelEnumerateEnclosures", kEnclosures, false, 0, first, r, index)) return rc;
  fillEnclosure(r, out);
  return KEL_OK;
}

uint32_t kelEnumerateFans(uint32_t controller, uint8_t enclosure, std::span<uint8_t, 4> out, uint8_t &first) {
  if (!kelCheckController(controller, "kelEnumerateFans")) return KEL_ERR_INVALID_CONTROLLER;
  const uint8_t *r = nullptr;
  uint8_t index = 0;
  if (uint32_t rc = enumerate(controller, "kelEnumerateFans", kFans, true, enclosure, first, r, index)) return rc;
  // The enclosure number moves ahead of record bytes 0 and 1. kelGetFanData uses the same layout,
  // and the index given here can be passed to it.
  out[0] = index, out[1] = r[2], out[2] = r[0], out[3] = r[1];
  return KEL_OK;
}

uint32_t kelEnumeratePowerSupplies(uint32_t controller, uint8_t enclosure, std::span<uint8_t, 3> out, uint8_t &first) {
  KelTraceLog(KEL_TRACE_PROGRESS, "EnumeratePowerSupplies: ID = %d\n", enclosure);
  if (!kelCheckController(controller, "kelEnumeratePowerSupplies")) return KEL_ERR_INVALID_CONTROLLER;
  const uint8_t *r = nullptr;
  uint8_t index = 0;
  if (uint32_t rc = enumerate(controller, "kelEnumeratePowerSupplies", kSupplies, true, enclosure, first, r, index))
    return rc;
  out[0] = index, out[1] = r[2], out[2] = r[0];
  return KEL_OK;
}

uint32_t kelEnumerateAlarms(uint32_t controller, uint8_t enclosure, std::span<uint8_t, 3> out, uint8_t &first) {
  if (!kelCheckController(controller, "kelEnumerateAlarms")) return KEL_ERR_INVALID_CONTROLLER;
  const uint8_t *r = nullptr;
  uint8_t index = 0;
  if (uint32_t rc = enumerate(controller, "kelEnumerateAlarms", kAlarms, true, enclosure, first, r, index)) return rc;
  // Unlike for fans and supplies, the enclosure number comes last; kelSetAlarm reads it from
  // position 2.
  out[0] = index, out[1] = r[0], out[2] = r[2];
  return KEL_OK;
}

uint32_t kelEnumerateUPS(uint32_t controller, uint8_t enclosure, std::span<uint8_t, 3> out, uint8_t &first) {
  if (!kelCheckController(controller, "kelEnumerateUPS")) return KEL_ERR_INVALID_CONTROLLER;
  const uint8_t *r = nullptr;
  uint8_t index = 0;
  if (uint32_t rc = enumerate(controller, "kelEnumerateUPS", kUps, true, enclosure, first, r, index)) return rc;
  out[0] = index, out[1] = r[0], out[2] = r[2];
  return KEL_OK;
}

uint32_t kelEnumerateTempProbes(uint32_t controller, uint8_t enclosure, KelTempProbe &out, uint8_t &first) {
  if (!kelCheckController(controller, "kelEnumerateTempProbes")) return KEL_ERR_INVALID_CONTROLLER;
  uint32_t path = 0;
  // path is not used here, as fillProbe asks for it again. Asking before enumerate means that a
  // failure leaves first and the cursor untouched and no probe is skipped.
  if (uint32_t rc = kelGetTransferPath(controller, path)) return rc;
  const uint8_t *r = nullptr;
  uint8_t index = 0;
  if (uint32_t rc = enumerate(controller, "kelEnumerateTempProbes", kProbes, true, enclosure, first, r, index))
    return rc;
  return fillProbe(controller, r, index, out);
}

// The enclosure argument is ignored and the errors of the whole controller are handed out.
uint32_t kelEnumerateEnvErrors(uint32_t controller, uint8_t, std::span<uint8_t, 7> out, uint8_t &first) {
  if (!kelCheckController(controller, "kelEnumerateEnvErrors")) return KEL_ERR_INVALID_CONTROLLER;
  const uint8_t *r = nullptr;
  uint8_t index = 0;
  if (uint32_t rc = enumerate(controller, "kelEnumerateEnvErrors", kErrors, false, 0, first, r, index)) return rc;
  out[0] = index;
  // Six of the record's eight bytes are passed on.
  std::copy(r, r + 6, out.begin() + 1);
  return KEL_OK;
}

uint32_t kelGetEnclosureData(uint32_t controller, uint32_t index, std::span<uint8_t, 40> out) {
  if (!kelCheckController(controller, "kelGetEnclosureData")) return KEL_ERR_INVALID_CONTROLLER;
  const uint8_t *r = nullptr;
  // Bad indexes are not traced here, so a caller can probe for the end of the list quietly.
  if (uint32_t rc = indexed(controller, "kelGetEnclosureData", kEnclosures, index, r, false)) return rc;
  fillEnclosure(r, out);
  return KEL_OK;
}

uint32_t kelGetFanData(uint32_t controller, uint32_t index, std::span<uint8_t, 4> out) {
  if (!kelCheckController(controller, "kelGetFanData")) return KEL_ERR_INVALID_CONTROLLER;
  const uint8_t *r = nullptr;
  if (uint32_t rc = indexed(controller, "kelGetFanData", kFans, index, r)) return rc;
  // The narrowing loses nothing: indexed has accepted the index, and a page holds at most 255
  // records.
  out[0] = uint8_t(index), out[1] = r[2], out[2] = r[0], out[3] = r[1];
  return KEL_OK;
}

uint32_t kelGetPowerSupplyData(uint32_t controller, uint32_t index, std::span<uint8_t, 3> out) {
  if (!kelCheckController(controller, "kelGetPowerSupplyData")) return KEL_ERR_INVALID_CONTROLLER;
  const uint8_t *r = nullptr;
  if (uint32_t rc = indexed(controller, "kelGetPowerSupplyData", kSupplies, index, r)) return rc;
  out[0] = uint8_t(index), out[1] = r[2], out[2] = r[0];
  return KEL_OK;
}

uint32_t kelGetAlarmData(uint32_t controller, uint32_t index, std::span<uint8_t, 3> out) {
  if (!kelCheckController(controller, "kelGetAlarmData")) return KEL_ERR_INVALID_CONTROLLER;
  const uint8_t *r = nullptr;
  if (uint32_t rc = indexed(controller, "kelGetAlarmData", kAlarms, index, r)) return rc;
  out[0] = uint8_t(index), out[1] = r[0], out[2] = r[2];
  return KEL_OK;
}

uint32_t kelGetUPSData(uint32_t controller, uint32_t index, std::span<uint8_t, 3> out) {
  if (!kelCheckController(controller, "kelGetUPSData")) return KEL_ERR_INVALID_CONTROLLER;
  const uint8_t *r = nullptr;
  if (uint32_t rc = indexed(controller, "kelGetUPSData", kUps, index, r)) return rc;
  out[0] = uint8_t(index), out[1] = r[0], out[2] = r[2];
  return KEL_OK;
}

uint32_t kelGetErrorData(uint32_t controller, uint32_t index, std::span<uint8_t, 7> out) {
  if (!kelValidController(controller)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelGetErrorData : Error: Invalid controller number\n");
    return KEL_ERR_INVALID_CONTROLLER;
  }
  const uint8_t *r = nullptr;
  if (uint32_t rc = indexed(controller, "kelGetErrorData", kErrors, index, r)) return rc;
  out[0] = uint8_t(index);
  std::copy(r, r + 6, out.begin() + 1);
  return KEL_OK;
}

uint32_t kelGetTempProbeData(uint32_t controller, uint32_t index, KelTempProbe &out) {
  if (!kelValidController(controller)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelGetTempProbeData : Error: Invalid controller number\n");
    return KEL_ERR_INVALID_CONTROLLER;
  }
  // Tested ahead of indexed so that an unfilled cache is reported before the transfer path is
  // queried.
  if (!caches[controller].valid) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelGetTempProbeData: GesBuf has not been initialized.\n");
    return KEL_ERR_UNINITIALIZED_BUFFER;
  }
  uint32_t path = 0;
  if (uint32_t rc = kelGetTransferPath(controller, path)) return rc;
  const uint8_t *r = nullptr;
  if (uint32_t rc = indexed(controller, "kelGetTempProbeData", kProbes, index, r)) return rc;
  return fillProbe(controller, r, uint8_t(index), out);
}

// Decides between the offsets 20 (wide is 1) and 10 (wide is 0). The wide one is the default and
// also stands when no cached record matches the enclosure or the cache is unfilled.
uint32_t kelGetTempOffsetKind(uint32_t controller, uint8_t enclosure, uint8_t &wide) {
  if (!kelCheckController(controller, "kelGetTempOffsetKind")) return KEL_ERR_INVALID_CONTROLLER;
  wide = 1;
  std::array<uint8_t, 40> record;
  for (uint32_t i = 0; i < caches[controller].counts[0]; ++i) {
    if (uint32_t rc = kelGetEnclosureData(controller, i, record)) return rc;
    // Positions 1 and 3 follow fillEnclosure's reversed order. A value of 0x01 in position 3
    // selects the narrow offset, 0x10 keeps the wide one.
    if (record[1] == enclosure && !(record[3] & 0x30)) wide = 0;
  }
  return KEL_OK;
}

// Gives the probes of one enclosure the same four thresholds, with one record per probe in a
// single page. The page is sent after the loop, so an error inside it leaves the controller's
// settings unchanged.
uint32_t kelSetTemperatureThresholds(uint32_t controller, uint8_t enclosure, int16_t t1, int16_t t2, int16_t t3,
                                     int16_t t4) {
  if (!kelCheckController(controller, "kelSetTemperatureThresholds")) return KEL_ERR_INVALID_CONTROLLER;
  const char *head = "kelSetTemperatureThresholds Error: ";
  if (uint32_t rc = refreshAndCount(controller, head)) return rc;
  std::vector<uint8_t> records;
  uint8_t count = 0;
  for (uint32_t i = 0; i < caches[controller].counts[5]; ++i) {
    KelTempProbe probe;
    // Unreadable probes and those of other enclosures are skipped. A probe with clear status bits
    // still reads successfully, so it gets a record too.
    if (kelGetTempProbeData(controller, i, probe) != KEL_OK || probe.enclosure != enclosure) continue;
    uint8_t wide = 1;
    if (uint32_t rc = kelGetTempOffsetKind(controller, enclosure, wide)) return rc;
    int o = wide ? 20 : 10;
    uint8_t bytes[4];
    // The record wants the third and fourth thresholds first, then the second and the first.
    const int16_t values[4] = {t3, t4, t2, t1};
    for (int k = 0; k < 4; ++k) {
      // Computed as int so that the range test sees the true sum: 50 becomes 70 with the wide
      // offset, while -25 gives -5 and is refused.
      int v = o + values[k];
      // A threshold that with its offset does not fit the record's byte is
      // refused before anything is sent.
      if (v < 0 || v > 0xFF) return KEL_ERR_INVALID_PARAMETER;
      bytes[k] = uint8_t(v);
    }
    // The written record starts with the enclosure number, whereas a probe record read back has it
    // in byte 2. Three zero bytes fill it to the 8 bytes of kRecordSize.
    records.insert(records.end(), {enclosure, bytes[0], bytes[1], bytes[2], bytes[3], 0, 0, 0});
    ++count;
  }
  // With no matching probe this still sends a page, with count 0 and no records.
  return kelSetEnvPage(controller, head, kProbes, records, count);
}

// Any nonzero sound writes 0x10 and zero writes 0, for the alarms of the enclosure that the fresh
// status lists. As with the thresholds, no match leads to a page with count 0.
uint32_t kelSetAlarm(uint32_t controller, uint8_t enclosure, uint32_t sound) {
  if (!kelCheckController(controller, "kelSetAlarm")) return KEL_ERR_INVALID_CONTROLLER;
  const char *head = "kelSetAlarm Error: ";
  if (uint32_t rc = refreshAndCount(controller, head)) return rc;
  std::vector<uint8_t> records;
  uint8_t count = 0;
  for (uint32_t i = 0; i < caches[controller].counts[6]; ++i) {
    std::array<uint8_t, 3> alarm;
    if (kelGetAlarmData(controller, i, alarm) != KEL_OK || alarm[2] != enclosure) continue;
    // Four bytes, with the enclosure number in byte 2 as in the alarm records read from the
    // controller.
    records.insert(records.end(), {uint8_t(sound ? 0x10 : 0), 0, enclosure, 0});
    ++count;
  }
  return kelSetEnvPage(controller, head, kAlarms, records, count);
}

// The reply goes straight into the caller's data, whose size is the transfer length; the cached
// status is neither needed nor changed.
uint32_t kelGetEnclosureInfo(uint32_t controller, uint8_t a, uint8_t b, std::span<uint8_t> data) {
  KelCommandBlock block{};
  block[23] = a;
  block[22] = b;
  return kelRunCommand(controller, "kelGetEnclosureInfo", "kelGetEnclosureInfo Error: ", block,
                       KEL_DIR_FROM_CONTROLLER, data.data(), uint32_t(data.size()), kGetEnclosureInfo,
                       {{KEL_CTL_PARITY_ERROR, "Parity error detected.  Internal firmware error\n"},
                        {0x9810B, "Enclosure device not ready\n"},
                        {KEL_CTL_NO_TEMPORARY_MEMORY, "Cannot get temporary memory\n"},
                        {KEL_CTL_ALLOCATION_TOO_SMALL, "Pages requested would exceed maximum 4096 byte data size\n"},
                        {0x98127, "Specified requst not supported.  Invalid page code request\n"},
                        {0x9816C, "Specified device is not present.  Invalid enclosure ID specified\n"}});
}

// Looks for the enclosure among the physical devices, not in the cached status, so it works
// without a refresh. The command is sent once a device there names the enclosure.
uint32_t kelLocateEnclosure(uint32_t controller, uint8_t enclosure) {
  if (!kelCheckController(controller, "kelLocateEnclosure")) return KEL_ERR_INVALID_CONTROLLER;
  bool found = false;
  uint32_t rc = kelWalkPhysicalDevices(controller, [&](std::span<const uint8_t, KEL_PHYS_INFO_SIZE> info) {
    found = info[kPhysInfoEnclosure] == enclosure;
    // Stops the walk at the first match, so a later device cannot overwrite found.
    return !found;
  });
  if (rc) return kelLogStatus(rc);
  if (!found) return KEL_ERR_DEVICE_NOT_FOUND;
  KelCommandBlock block{};
  block[16] = 0;
  block[17] = enclosure;
  block[18] = 0;
  block[22] = 0x11;
  return kelFinishCommand(SendCommand(block, nullptr, 0, controller, KEL_DIR_NONE, kLocateDevice),
                          "kelLocateEnclosure Error: ", kelSesTexts);
}

// Carries no data and leaves the cache alone, so kelRefreshEnvStatus has to run afterwards before
// reads can show a new enclosure.
uint32_t kelDiscoverNewEnclosures(uint32_t controller) {
  KelCommandBlock block{};
  block[22] = 1;
  return kelRunCommand(controller, "kelDiscoverNewEnclosures", "kelDiscoverNewEnclosures Error: ", block,
                       KEL_DIR_NONE, nullptr, 0, kStartDiscovery,
                       {{0x9810F, "Command issued to C1 in a duplex system.  OFM is disabled\n"}});
}
