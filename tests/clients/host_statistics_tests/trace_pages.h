// Trace pages for the statistics tests, built from the daemon's own record
// builders (protocol/perf_records.h) and raw records for the forms the
// daemon does not write.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "clients/host/link/client_context.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/statistics/statistics_model.h"
#include "protocol/perf_records.h"

namespace stattest {

using Bytes = std::vector<uint8_t>;
using proto::PerfRecord;

// Records back to back; a closed page ends with type 13 and zeros to 4096.
inline Bytes Page(std::initializer_list<PerfRecord> records, bool closed = true) {
  Bytes page;
  for (const auto &r : records) page.insert(page.end(), r.begin(), r.end());
  if (closed) {
    page.push_back(proto::perf::kEndOfPage);
    page.resize(proto::kPerfPageSize, 0);
  }
  return page;
}

inline Bytes Join(std::initializer_list<Bytes> pages) {
  Bytes all;
  for (const auto &p : pages) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A counter record of any form: type, address bytes, then the bytes given.
inline PerfRecord Raw(uint8_t type, uint8_t address, uint8_t target, uint8_t lun, std::initializer_list<uint8_t> rest) {
  PerfRecord r{type, address, target, lun};
  r.insert(r.end(), rest.begin(), rest.end());
  return r;
}

inline PerfRecord Reads(uint8_t controller, uint8_t channel, uint8_t target, uint32_t reads, uint32_t kb = 0) {
  return proto::perf_phys_counts(controller, channel, target, 0, {reads, kb, 0, 0, 0, 0});
}
inline PerfRecord LogReads(uint8_t controller, uint8_t drive, uint32_t reads, uint32_t kb = 0, uint8_t hits = 0) {
  return proto::perf_log_counts(controller, drive, {reads, kb, 0, 0, hits, 0});
}
// Absolute time at tick t (seconds 1000 + t / 100 of the calendar).
inline PerfRecord At(uint32_t t) { return proto::perf_abs_time(1000 + t / 100, t); }
inline PerfRecord Delta(uint32_t d) { return proto::perf_time_delta(d); }
inline PerfRecord Interval(uint32_t seconds) { return proto::perf_interval(seconds); }

// An item watching operation op on the given devices.
inline std::unique_ptr<host::StatItem> Item(uint8_t operation, bool physical,
                                            std::initializer_list<host::DeviceSelector> devices) {
  auto item = std::make_unique<host::StatItem>();
  item->operation = operation;
  item->flags = uint8_t(host::kOperations[operation].families | (physical ? host::item_flags::kPhysical : 0));
  item->selectors = devices;
  return item;
}

// A model whose connection goes nowhere: for decoding and history.
struct OfflineModel {
  host::ClientContext context;
  host::CServerConnection connection{context};
  host::StatisticsModel model{connection, nullptr};

  // The bytes into the page buffer, decoded from decodePos.
  void Decode(const Bytes &bytes) {
    std::copy(bytes.begin(), bytes.end(), model.buffer.begin());
    model.bufferBytes = uint32_t(bytes.size());
    model.DecodeTraceBuffer();
  }
};

} // namespace stattest
