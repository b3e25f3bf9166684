#include "clients/host/shell/server_status.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"

namespace host {
namespace {

// Controller-list and server-information replies: the count at byte 8, the
// older servers' OS code at byte 9, the list's words from byte 16, the
// information's text from byte 16 and its words from byte 112.
constexpr size_t kCountAt = 8;
constexpr size_t kOsCodeAt = 9;
constexpr size_t kListWordsAt = 16;
constexpr size_t kInfoWordsAt = 112;
constexpr size_t kWordSize = 4;

// Controller report (reply 47) bytes the records keep.
constexpr size_t kFirmwareMinorAt = 28;
constexpr size_t kFirmwareMajorAt = 29;
constexpr size_t kChannelCountAt = 36;
constexpr size_t kTypeCodeAt = 109;
constexpr size_t kFlagsAt = 110; // u16
constexpr size_t kByte114At = 114;
constexpr size_t kPartnerAt = 116;
constexpr size_t kModelAt = 144;
constexpr size_t kModelSize = 16;
constexpr size_t kIdentityAt = 160;
constexpr uint16_t kDualActiveFlag = 0x0004;
// Type codes of the SAN client's controllers, which kiv2cl leaves out.
constexpr uint8_t kSanTypeFirst = 98;
constexpr uint8_t kSanTypeLast = 109;
constexpr uint8_t kHostAdapterBit = 0x80;

constexpr std::array<const char *, 19> kServerOsNames = {
    "", "SVR4", "Sun", "SCO", "UW", "AIX", "NT", "NW", "OS2", "Vines", "DOS", "BIOS", "Win95", "Win98", "", "",
    "Win31", "Linux", "2000"};

// One controller's entry from its report (at least 256 bytes, checked by
// the request).
ControllerListEntry EntryFromReport(const uint8_t *report, uint8_t number, uint32_t word) {
  ControllerListEntry e;
  e.kind = uint32_t(CServerConnection::GetControllerEntryKind(word));
  e.controller = number;
  e.type_code = report[kTypeCodeAt];
  e.report_byte_114 = report[kByte114At];
  std::memcpy(e.model.data(), report + kModelAt, kModelSize);
  e.model[kModelSize] = '\0';
  std::memcpy(e.identity.data(), report + kIdentityAt, e.identity.size());
  if (proto::get_u16le(report + kFlagsAt) & kDualActiveFlag) e.partner_flags = kPairUnmatched | report[kPartnerAt];
  e.channel_count = report[kChannelCountAt];
  e.firmware_minor = report[kFirmwareMinorAt];
  e.firmware_major = report[kFirmwareMajorAt];
  return e;
}

size_t FamilyOf(const ControllerListEntry &e) { return (e.type_code & kHostAdapterBit) ? 1 : 0; }

} // namespace

const char *ServerOsName(uint8_t code) { return code < kServerOsNames.size() ? kServerOsNames[code] : ""; }

void CServerStatus::CopyFrom(const CServerStatus &other) {
  const sockaddr_in sender = event_sender;
  *this = other;
  event_sender = sender;
}

void CServerStatus::MergeProbeFields(const CServerStatus &probed) {
  state = probed.state;
  os_name = probed.os_name;
  summaries = probed.summaries;
  entries = probed.entries;
  count = probed.count;
}

void PairControllers(std::span<ControllerListEntry> entries) {
  if (entries.size() < 2) return;
  for (size_t j = 0; j + 1 < entries.size(); ++j) {
    const uint8_t flags = entries[j].partner_flags;
    if (flags == 0) continue;
    const uint8_t partner = flags & kPartnerNumberMask;
    for (size_t k = j + 1; k < entries.size(); ++k) {
      const ControllerListEntry &candidate = entries[k];
      if (candidate.partner_flags == 0 || candidate.controller != partner ||
          (candidate.partner_flags & kPartnerNumberMask) != entries[j].controller)
        continue;
      std::swap(entries[j + 1], entries[k]);
      entries[j].partner_flags = (flags & kPartnerNumberMask) | kPairFirst;
      entries[j + 1].partner_flags = (entries[j + 1].partner_flags & kPartnerNumberMask) | kPairSecond;
      ++j; // go on after the pair
      break;
    }
  }
}

bool CServerStatus::LoadControllers(std::span<const uint8_t> reply, const CServerConnection &link) {
  summaries = {};
  entries = {};
  count = 0;
  // Only the words the reply holds are read, whatever its count says.
  const size_t words = reply.size() > kListWordsAt ? (reply.size() - kListWordsAt) / kWordSize : 0;
  const size_t listed = reply.size() > kCountAt ? std::min<size_t>(reply[kCountAt], words) : 0;
  std::vector<uint32_t> list(listed);
  for (size_t j = 0; j < listed; ++j) list[j] = proto::get_u32le(reply.data() + kListWordsAt + j * kWordSize);

  CServerConnection asker(link); // shares the socket; neither connects nor closes it
  size_t n = 0;
  bool lost = false;
  for (size_t j = 0; j < listed && n < kMaxServerControllers; ++j) {
    if (asker.GetControllerInfoNew(uint8_t(j)) != 0) {
      // A controller whose report the server refused is left out; a request
      // that got no reply of its own (the link closed, stalled or went out
      // of step) leaves the list unknown.
      if (asker.m_Buffer[proto::kKhCmd] != proto::kivs_reply_code(proto::KIVS_GET_CONTROLLER_INFO_NEW)) {
        lost = true;
        break;
      }
      continue;
    }
    const uint8_t type = asker.m_Buffer[kTypeCodeAt];
    if (type >= kSanTypeFirst && type <= kSanTypeLast) continue;
    ControllerListEntry &e = entries[n++];
    e = EntryFromReport(asker.m_Buffer.data(), uint8_t(j), list[j]);
    ControllerListEntry &summary = summaries[FamilyOf(e)];
    summary.controller++;
    summary.type_code = uint8_t(FamilyOf(e));
  }
  count = int(n);
  PairControllers(std::span(entries).first(n));
  UpdateSummaries();
  return !lost;
}

void CServerStatus::UpdateSummaries() {
  for (size_t f = 0; f < summaries.size(); ++f) summaries[f].kind = 0;
  for (int i = 0; i < count; ++i) {
    ControllerListEntry &summary = summaries[FamilyOf(entries[size_t(i)])];
    summary.kind = std::max(summary.kind, entries[size_t(i)].kind);
  }
}

int CServerStatus::Probe(CClientApp &app) {
  CServerConnection link(app);
  int answered = 0;
  if (address != 0 && address != kUnresolved && ConnectWithWaitCursor(address, link) == 0) {
    if (link.GetServerInfo() == 0) {
      // The request checked that the count's words fit the reply.
      os_name = link.ServerDescription().substr(0, kMaxOsNameLength);
      const size_t listed = link.m_Buffer[kCountAt];
      std::memmove(&link.m_Buffer[kListWordsAt], &link.m_Buffer[kInfoWordsAt], kWordSize * listed);
      answered = LoadControllers(std::span<const uint8_t>(link.m_Buffer.data(), kListWordsAt + kWordSize * listed), link);
    } else if (link.GetControllerList() == 0) {
      os_name = ServerOsName(link.m_Buffer[kOsCodeAt]);
      const size_t listed = link.m_Buffer[kCountAt];
      answered = LoadControllers(std::span<const uint8_t>(link.m_Buffer.data(), kListWordsAt + kWordSize * listed), link);
    }
  }
  state = answered ? kOnline : kOffline;
  if (!answered) os_name.clear();
  link.Disconnect();
  return answered;
}

} // namespace host
