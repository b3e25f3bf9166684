/*
 * Holds the one daemon-wide state area and copies it into the record sent to clients.
 */
#include "driver/tka.h"

namespace kiv {

TkaArea &tka() {
  static TkaArea *area = new TkaArea; // never destroyed: detached threads may read it at exit
  return *area;
}

// Takes no lock, so the copy is not one instant: counters may move between two loads. A field
// added to TkaArea must also be copied here, or the record will not carry its value.
proto::Tka TkaArea::snapshot() const {
  proto::Tka t;
  t.tka_Controllers = tka_Controllers;
  t.tka_QRCControllers = tka_QRCControllers;
  t.tka_ExternalEntries = tka_ExternalEntries;
  t.tka_LogDevs = tka_LogDevs;
  t.tka_PhysDevs = tka_PhysDevs;
  t.tka_Requests = tka_Requests;
  t.tka_MonitorPasses = tka_MonitorPasses;
  t.tka_Version = tka_Version;
  t.tka_Date = tka_Date;
  t.tka_OSControllers = tka_OSControllers;
  t.tka_TimerInterval = tka_TimerInterval;
  t.tka_events = tka_events;
  t.tka_BadBlockCount = tka_BadBlockCount;
  t.tka_ReqSenseCount = tka_ReqSenseCount;
  t.tka_TraceState = tka_TraceState;
  t.tka_MaxChannels = tka_MaxChannels;
  t.tka_MaxTargets = tka_MaxTargets;
  t.tka_ChannelMask = tka_ChannelMask;
  t.tka_TargetMask = tka_TargetMask;
  t.tka_perfCurTime = tka_perfCurTime;
  t.tka_PerfCurPage = tka_PerfCurPage;
  t.tka_PerfTraceInterval = tka_PerfTraceInterval;
  t.tka_PerfWaitCnts = tka_PerfWaitCnts;
  t.tka_PerfWaitDeadline = tka_PerfWaitDeadline;
  // Even flags changed together under the driver lock can come out mixed, old and new, as that
  // lock is not taken here.
  t.tka_KIVScanning = tka_KIVScanning;
  t.tka_UserScanning = tka_UserScanning;
  t.tka_UserScanDone = tka_UserScanDone;
  t.tka_ScanWaiter = tka_ScanWaiter;
  t.tka_EventWaiting = tka_EventWaiting;
  t.tka_MonitorPass = tka_MonitorPass;
  t.tka_NewEventScanning = tka_NewEventScanning;
  t.tka_HealthPasses = tka_HealthPasses;
  return t;
}

} // namespace kiv
