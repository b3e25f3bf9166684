// The daemon's global area `tka`: counts, scan flags, monitor and trace
// state and the version texts, returned whole by QRCIOC_GETSYSINFO.
//
// Every field is atomic, so a module may read or bump one without taking a
// lock; fields that must change together with other state (the scan flags)
// are changed under the driver lock by their module. snapshot() reads the
// fields one by one into the wire record.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "protocol/qrc_records.h"

namespace kiv {

struct TkaArea {
  std::atomic<uint8_t> tka_Controllers{0};
  std::atomic<uint8_t> tka_QRCControllers{0};
  std::atomic<uint8_t> tka_ExternalEntries{0};
  std::atomic<uint32_t> tka_LogDevs{0};
  std::atomic<uint32_t> tka_PhysDevs{0};
  std::atomic<uint32_t> tka_Requests{0};
  std::atomic<uint32_t> tka_MonitorPasses{0};
  std::atomic<uint8_t> tka_OSControllers{0};
  std::atomic<uint8_t> tka_TimerInterval{0};
  std::atomic<uint32_t> tka_events{0};
  std::atomic<uint32_t> tka_BadBlockCount{0};
  std::atomic<uint32_t> tka_ReqSenseCount{0};
  std::atomic<uint8_t> tka_TraceState{0};
  std::atomic<uint8_t> tka_MaxChannels{0};
  std::atomic<uint8_t> tka_MaxTargets{0};
  std::atomic<uint32_t> tka_ChannelMask{0};
  std::atomic<uint32_t> tka_TargetMask{0};
  std::atomic<uint32_t> tka_perfCurTime{0};
  std::atomic<uint32_t> tka_PerfCurPage{0};
  std::atomic<uint8_t> tka_PerfTraceInterval{0};
  std::atomic<uint16_t> tka_PerfWaitCnts{0};
  std::atomic<uint32_t> tka_PerfWaitDeadline{0};
  std::atomic<uint8_t> tka_KIVScanning{0};
  std::atomic<uint8_t> tka_UserScanning{0};
  std::atomic<uint8_t> tka_UserScanDone{0};
  std::atomic<uint8_t> tka_ScanWaiter{0};
  std::atomic<uint8_t> tka_EventWaiting{0};
  std::atomic<uint8_t> tka_MonitorPass{0};
  std::atomic<uint8_t> tka_NewEventScanning{0};
  std::atomic<uint32_t> tka_HealthPasses{0};
  // Written once by kiv_osinit before the first connection, then only read.
  std::array<char, 16> tka_Version{};
  std::array<char, 16> tka_Date{};

  proto::Tka snapshot() const;
};

TkaArea &tka();

} // namespace kiv
