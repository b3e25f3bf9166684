/*
 * Runs the kill and relinquish sequences for a dual-controller pair and turns raw status codes
 * into display text. A sequence checks the dual-controller status, sends its request, lets Poll
 * wait for the status to change, then returns button states, status text and box text in a
 * PartnerOutcome for the caller to show. fsi_ picks the information record or the old commands for
 * the reads and requests. Information-record values are taken from the connection's shared
 * m_Buffer straight after the read, before another exchange replaces them.
 */
#include "clients/san/link/partner_control.h"

#include <array>
#include <cstdio>

#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {
namespace {

constexpr uint32_t kFirstWaitMs = 30000, kPollWaitMs = 2000, kBusyWaitMs = 1000;
constexpr int kPolls = 90, kBusyTests = 30;
constexpr uint8_t kOpEnquiry = 5, kOpKill = 81, kOpDualStatus = 85;
constexpr uint8_t kOpRelinquishNoData = 192; // old command 83 without data
constexpr size_t kEnquirySize = 96, kDualStatusSize = 20;
constexpr const char *kBusyText = "Controller is busy with background operation, Rebuild, Check or Expand.";

struct StatusName {
  uint32_t word;
  const char *text;
};
// Searched linearly, so gaps are allowed: 792 to 798 have no entry and come out as unknown.
constexpr StatusName kStatusNames[] = {
    {768, "Ping Timeout"},          {769, "Get chunk failure"},        {770, "SCSI Comm failed"},
    {771, "Host ID mismatch"},      {772, "SLIP/DIFFL/FBR mismatch"},  {773, "Disk chs avail mismatch"},
    {774, "Host chs avail mismatch"}, {775, "FW Version mismatch"},   {776, "FW Type mismatch"},
    {777, "Mem size mismatch"},     {778, "Mem rd of partner failed"}, {779, "MS_INITNEG failed"},
    {780, "Kill partner received"}, {781, "Fail FB TID handover"},     {782, "Didn't enter nexus"},
    {783, "Unknown failure"},       {784, "WB sync failed on 0"},      {785, "WB sync failed on 1"},
    {786, "WB sync failed on 2"},   {787, "WB sync failed on 3"},      {788, "WB sync failed on 4"},
    {789, "WB sync failed on 5"},   {790, "FW build mismatch"},        {791, "Channel cables crossed"},
    {799, "RESERVED"},              {800, "Hot pull dectected"},       {801, "Partner absent at boot"},
    {802, "Power failed"},          {803, "Power failed"},             {832, "Lock Timeout"},
    {833, "Unrecoverable SCSI error"}, {834, "Migration Kill"},        {835, "C to C comm failure"},
    {836, "Flush Failure"},         {1024, "Partner removed"},         {1280, "partner inserted"},
};

} // namespace

// Bits 8-15 carry the dual-controller status, so 512 (0x200) is status 2 and reads "Ok". A word
// without a text is printed in hex with no prefix: 792 gives "Unknown Status = 318".
std::string PartnerStatusText(uint32_t word) {
  if (word == 0) return "N/A";
  if (word == 256 || word == 257) return "Booting";
  if (word == 512 || word == 513) return "Ok";
  for (const StatusName &s : kStatusNames)
    if (s.word == word) return s.text;
  // The longest result is 17 characters of text, 8 hex digits and the terminator, 26 bytes in all.
  char text[40];
  std::snprintf(text, sizeof text, "Unknown Status = %x", word);
  return text;
}

std::string LinkSpeedText(uint8_t code) {
  switch (code) {
  case 1: return "1 Gb/sec";
  case 2: return "2 Gb/sec";
  case 3: return "4 Gb/sec";
  case 4: return "10 Gb/sec";
  default: return "Unknown";
  }
}

std::string PortIdText(uint8_t id) { return id == 0xFF ? "N/A" : std::to_string(id); }

uint8_t PartnerControl::Controller() const { return link_.Context().current_controller.load(); }

int PartnerControl::ReadStatus(bool quiet) {
  if (quiet) link_.m_QuietAll = 1;
  const int status = link_.GetDualControllerStatus(Controller());
  // Cleared on loud reads too, so a quiet poll cannot mute the boxes of the request that follows
  // it.
  link_.m_QuietAll = 0;
  return status;
}

bool PartnerControl::BackgroundOperationRuns() {
  if (fsi_) {
    if (link_.GetCurrentControllerInfo() != 0) return false;
    // Six 16-bit counters, at 400, 402 and so on to 410; one that is not zero is enough.
    for (size_t at = 400; at <= 410; at += 2)
      if (proto::get_u16le(&link_.m_Buffer[proto::kNcmdData + at])) return true;
    return false;
  }
  // Zeroed because the command's result is not looked at: if no reply is stored, byte 42 stays 0
  // and counts as no operation.
  std::array<uint8_t, kEnquirySize> enquiry{};
  link_.SendQrcCmd(kOpEnquiry, Controller(), 0, 0, 0, 0, enquiry);
  return enquiry[42] != 0;
}

uint32_t PartnerControl::ReadStatusWord() {
  if (fsi_) {
    // PartnerStatusText shows this 0 as "N/A".
    if (link_.GetCurrentControllerInfo() != 0) return 0;
    return proto::get_u32le(&link_.m_Buffer[proto::kNcmdData + 532]);
  }
  std::array<uint8_t, kDualStatusSize> reply{};
  link_.SendQrcCmd(kOpDualStatus, Controller(), 0, 0, 0, 0, reply);
  return proto::get_u32le(&reply[12]);
}

// The first status is read 32 s after the call (30 + 2) and the last after at least 210 s (30 + 90
// * 2). done sees failed reads as well, so it must decide what 255 means.
template <class Done> bool PartnerControl::Poll(Done done) {
  plat::Clock &clock = *link_.Context().clock;
  clock.SleepPaintingMs(kFirstWaitMs);
  for (int i = 0; i < kPolls; ++i) {
    clock.SleepPaintingMs(kPollWaitMs);
    if (done(ReadStatus(fsi_))) return true;
  }
  return false;
}

PartnerOutcome PartnerControl::Kill() {
  PartnerOutcome out;
  int status = ReadStatus(false);
  if (status != kDualNexus) {
    out.kill_enabled = false;
    out.relinquish_enabled = status == kDualFailed || status == kDualKilled;
    out.box_text = "Controllers not in nexus. Cannot kill.";
    out.box_caption = "Error";
    return out;
  }
  // KillPartner mutes its own firmware box, which leaves the refusal to ReportFirmwareError below.
  const int sent = fsi_ ? link_.KillPartner() : link_.SendQrcCmd(kOpKill, Controller(), 0, 0, 0, 0, {});
  out.sent = true;
  // A refusal is shown; the partner's status still decides.
  link_.ReportFirmwareError(sent, true);
  // A status that could not be read says nothing about the partner.
  const bool killed = Poll([&](int s) {
    // Kept outside the lambda because the last polled status later decides whether Kill stays
    // enabled.
    status = s;
    return s != kDualNexus && s != kDualStatusUnknown;
  });
  bool busy = false;
  if (killed) {
    for (int i = 0; i < kBusyTests && !busy; ++i) {
      link_.Context().clock->SleepPaintingMs(kBusyWaitMs);
      busy = BackgroundOperationRuns();
    }
  }
  out.status_shown = true;
  out.status_text = PartnerStatusText(ReadStatusWord());
  out.kill_enabled = status == kDualNexus;
  out.relinquish_enabled = !busy;
  if (!killed) {
    out.box_text = "Kill failed to reach partner. Controllers still in nexus.";
    out.box_caption = "Error";
  } else if (busy) {
    out.box_text = kBusyText;
    out.box_caption = "Notice";
  }
  return out;
}

PartnerOutcome PartnerControl::Relinquish(bool long_operation_marked) {
  PartnerOutcome out;
  out.relinquish_enabled = !long_operation_marked;
  out.box_caption = "Error";
  if (long_operation_marked) {
    out.box_text = kBusyText;
    return out;
  }
  const int status = ReadStatus(false);
  out.kill_enabled = status == kDualNexus;
  switch (status) {
  case kDualSimplex: out.box_text = "Controller is operating in simplex mode. Cannot relinquish. "; return out;
  case kDualBooting: out.box_text = "Partner Controller is booting. Cannot relinquish."; return out;
  case kDualNexus: out.box_text = "Controllers in nexus. Cannot relinquish."; return out;
  case kDualRemoved: out.box_text = "Partner Controller is removed. Cannot relinquish."; return out;
  // Failed, killed and unreadable (255) statuses go on to the request.
  default: break;
  }
  const int sent = fsi_ ? link_.RelinquishController()
                        : link_.SendQrcCmd(kOpRelinquishNoData, Controller(), 0, 0, 0, 0, {});
  out.sent = true;
  link_.ReportFirmwareError(sent, true);
  if (Poll([](int s) { return s == kDualNexus; })) {
    out.status_shown = true;
    out.status_text = PartnerStatusText(ReadStatusWord());
    out.kill_enabled = true;
    out.relinquish_enabled = false;
    // An empty text means no box, so the "Error" caption set at the start has no effect here.
    out.box_text.clear();
  } else {
    out.box_text = "Relinquish failed to reach controller nexus.";
  }
  return out;
}

} // namespace san
