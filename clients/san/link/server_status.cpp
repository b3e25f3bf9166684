/*
 * Turns a controller-list reply into two lists: reported, indexed by controller number, and
 * display, which holds the family's controllers with dual-active partners side by side. The load
 * first queries every listed controller, since pairing needs both sides' partner numbers. It then
 * pairs them and reduces the display list to the worst health. MergeProbeFields carries such a
 * result from a probe's record into a longer-lived one.
 */
#include "clients/san/link/server_status.h"

#include <algorithm>
#include <cstring>

#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"

namespace san {
namespace {

// A controller-list reply: the count at byte 8, one word per controller
// from byte 16.
constexpr size_t kListCountAt = 8;
constexpr size_t kListWordsAt = 16;
// The controller information reply (KIVS_GET_CONTROLLER_INFO_NEW).
constexpr size_t kInfoTypeCode = 109;
constexpr size_t kInfoFlags = 110; // u16; bit 2: a dual-active partner
constexpr size_t kInfoByte = 114;
constexpr size_t kInfoWord = 115;
constexpr size_t kInfoPartner = 116;
constexpr size_t kInfoName = 144;
constexpr uint16_t kPartnerFlag = 0x0004;
// The SAN controllers this client serves.
constexpr uint8_t kFamilyFirst = 98;
constexpr uint8_t kFamilyLast = 109;
// Edition 1 names this type by its product title.
constexpr int kTitleNamedEdition = 1;
constexpr uint8_t kTitleNamedType = 104;
constexpr size_t kTitleNameLength = 8;

// The position is the code, so the empty strings must stay to keep later names in place: code 17
// is Linux.
constexpr std::array<const char *, 19> kOsNames = {"",      "SVR4", "Sun",   "SCO",   "UW", "AIX", "NT",
                                                   "NW",    "OS2",  "Vines", "DOS",   "BIOS", "Win95", "Win98",
                                                   "",      "",     "Win31", "Linux", "2000"};

void ClearSummaries(std::array<ControllerEntry, 2> &summary) {
  summary[0] = ControllerEntry{};
  summary[0].kind = kNoControllerKind;
  summary[1] = ControllerEntry{};
  summary[1].kind = kNoControllerKind;
  summary[1].typeCode = 1;
}

void SetName(ControllerEntry &e, const uint8_t *reply, const ControllerNaming &naming) {
  std::memset(e.name, 0, sizeof e.name);
  if (naming.edition == kTitleNamedEdition && e.typeCode == kTitleNamedType) {
    std::memcpy(e.name, naming.product_title.data(), std::min(kTitleNameLength, naming.product_title.size()));
    return;
  }
  // Copies 16 bytes, 144 to 159 of the reply; the 17th byte of name stays zero and ends the
  // string.
  std::memcpy(e.name, reply + kInfoName, sizeof e.name - 1);
}

} // namespace

const char *ServerOsName(uint8_t code) { return code < kOsNames.size() ? kOsNames[code] : ""; }

CServerStatus::CServerStatus(uint32_t address_) : address(address_) { ClearSummaries(classSummary); }

void CServerStatus::LoadControllers(std::span<const uint8_t> reply, const CServerConnection &link,
                                    const ControllerNaming &naming) {
  CServerConnection copy(link);
  familyTally = 0;
  classSummary[0].number = 0;
  // The count says what follows; only the words that arrived are read.
  size_t count = reply.size() > kListCountAt ? reply[kListCountAt] : 0;
  // A count of 5 in a 28-byte reply becomes (28 - 16) / 4 = 3. As the count is one byte, it is at
  // most 255 and fits the 256 entries.
  count = std::min(count, reply.size() > kListWordsAt ? (reply.size() - kListWordsAt) / 4 : 0);
  reportedCount = uint32_t(count);

  for (size_t j = 0; j < count; ++j) {
    ControllerEntry &e = reported[j];
    e.number = uint8_t(j);
    e.typeCode = 0;
    e.pairRole = 0;
    e.placed = 0;
    // Cleared before asking, so a controller that no longer answers drops out.
    e.inFamily = 0;
    // Skipped entries keep the name, kind and partner of an earlier load, so readers must check
    // inFamily first.
    if (copy.GetControllerInfoNew(uint8_t(j)) != 0) continue;
    const uint8_t *info = copy.m_Buffer.data();
    e.typeCode = info[kInfoTypeCode];
    e.infoByte = info[kInfoByte];
    e.infoWord = info[kInfoWord];
    if (e.typeCode < kFamilyFirst || e.typeCode > kFamilyLast) continue;
    ++classSummary[0].number;
    ++familyTally;
    e.inFamily = 1;
    SetName(e, info, naming);
    e.kind = uint32_t(CServerConnection::GetControllerEntryKind(proto::get_u32le(&reply[kListWordsAt + 4 * j])));
    // kNoPartner is 0xFFFF, which no one-byte controller number can equal.
    e.partner = (proto::get_u16le(info + kInfoFlags) & kPartnerFlag) ? info[kInfoPartner] : kNoPartner;
  }
  familyCount = familyTally;

  // Pairing: each first controller of a dual-active pair, then its partner.
  size_t k = 0;
  // If controllers 0 and 2 are partners and 1 is single, display becomes 0, 2, 1. The placed flag
  // keeps 2 from being listed again when the loop reaches it.
  for (size_t j = 0; j < count; ++j) {
    ControllerEntry &first = reported[j];
    if (!first.inFamily || first.placed) continue;
    first.placed = 1;
    display[k] = first;
    if (first.partner == kNoPartner) {
      ++k;
      continue;
    }
    // The role is set in the display copy only; reported keeps 0. It stays kPairFirst even when no
    // matching partner is found below.
    display[k++].pairRole = kPairFirst;
    for (size_t i = j + 1; i < count; ++i) {
      ControllerEntry &second = reported[i];
      // Both sides must name each other; a one-sided claim makes no pair.
      if (second.inFamily && second.number == first.partner && second.partner == first.number) {
        second.placed = 1;
        display[k] = second;
        display[k++].pairRole = kPairSecond;
        break;
      }
    }
  }
  displayCount = uint32_t(k);
  // Must follow displayCount, which bounds the summary's loop.
  UpdateSummary();
}

void CServerStatus::UpdateSummary() {
  uint32_t &kind = classSummary[0].kind;
  // The start value 3 is above every real kind, so the loop tests for it separately; a plain
  // maximum would stay at 3. Kinds 0, 2, 1 give 2.
  kind = kNoControllerKind;
  for (uint32_t i = 0; i < displayCount && i < display.size(); ++i)
    if (kind == kNoControllerKind || kind < display[i].kind) kind = display[i].kind;
}

void CServerStatus::MergeProbeFields(const CServerStatus &probed) {
  probeState = probed.probeState;
  osName = probed.osName;
  classSummary = probed.classSummary;
  reported = probed.reported;
  display = probed.display;
  familyCount = probed.familyCount;
  reportedCount = probed.reportedCount;
  displayCount = probed.displayCount;
  familyTally = probed.familyTally;
}

} // namespace san
