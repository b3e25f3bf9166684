/*
 * Turns the four kinds of alert entry into '^'-terminated list values and back. Each Encode
 * function writes its records' fields through a CaretListWriter, and each Decode function passes a
 * matching Take function to the shared Decode loop. The two sides agree only by field order, so a
 * field added or moved in one must be changed in the other.
 */
#include "clients/common/events/alert_entries.h"

#include "clients/common/files/caret_list.h"

namespace common {
namespace {

// take fills one record from the front of the list text; false when a
// field lacks its '^'.
template <typename Record, typename Take>
void Decode(const std::string &value, std::vector<Record> &out, Take take) {
  if (value == "0") return;
  // The Take functions consume the text from the front, so they work on a copy.
  std::string list = value;
  for (;;) {
    Record record;
    // A record enters out only when all its fields were read. From "x^Hi^1^y^" the e-mail reader
    // gets x, Hi and 1, then drops the record begun by y.
    if (!take(list, record)) return;
    out.push_back(record);
  }
}

bool TakePager(std::string &l, CPagerRecipient &p) {
  // The && chain runs left to right, so this order is the stored order, and it stops at the first
  // missing field.
  return ExtractCaretField(l, p.dial_prefix) && ExtractCaretField(l, p.number) && ExtractCaretField(l, p.dial_suffix) &&
         ExtractCaretField(l, p.dial_delay) && ExtractCaretField(l, p.modem_setup) &&
         ExtractCaretField(l, p.modem_hangup) && ExtractCaretField(l, p.message_prefix) &&
         ExtractCaretField(l, p.message_suffix) && ExtractCaretField(l, p.message_delay) &&
         ExtractCaretInt(l, p.pager_type) && ExtractCaretInt(l, p.enabled);
}

bool TakeFax(std::string &l, CFaxRecipient &f) {
  // Follows the order of EncodeFaxes, not the member order of CFaxRecipient.
  return ExtractCaretField(l, f.number) && ExtractCaretField(l, f.header) && ExtractCaretInt(l, f.software) &&
         ExtractCaretInt(l, f.enabled);
}

bool TakeEmail(std::string &l, CEmailRecipient &e) {
  return ExtractCaretField(l, e.recipient) && ExtractCaretField(l, e.subject) && ExtractCaretInt(l, e.enabled);
}

bool TakeLaunchApp(std::string &l, CLaunchAppEntry &a) {
  return ExtractCaretField(l, a.command_line) && ExtractCaretInt(l, a.launch_once) && ExtractCaretInt(l, a.enabled);
}

} // namespace

std::string EncodePagers(const std::vector<CPagerRecipient> &list) {
  CaretListWriter w;
  for (const auto &p : list)
    w.Text(p.dial_prefix).Text(p.number).Text(p.dial_suffix).Text(p.dial_delay).Text(p.modem_setup)
        .Text(p.modem_hangup).Text(p.message_prefix).Text(p.message_suffix).Text(p.message_delay)
        .Number(p.pager_type).Number(p.enabled);
  return w.str();
}

std::string EncodeFaxes(const std::vector<CFaxRecipient> &list) {
  CaretListWriter w;
  // The software number goes before enabled, as TakeFax expects.
  for (const auto &f : list) w.Text(f.number).Text(f.header).Number(f.software).Number(f.enabled);
  return w.str();
}

std::string EncodeEmails(const std::vector<CEmailRecipient> &list) {
  CaretListWriter w;
  for (const auto &e : list) w.Text(e.recipient).Text(e.subject).Number(e.enabled);
  return w.str();
}

std::string EncodeLaunchApps(const std::vector<CLaunchAppEntry> &list) {
  CaretListWriter w;
  for (const auto &a : list) w.Text(a.command_line).Number(a.launch_once).Number(a.enabled);
  return w.str();
}

void DecodePagers(const std::string &value, std::vector<CPagerRecipient> &list) { Decode(value, list, TakePager); }
void DecodeFaxes(const std::string &value, std::vector<CFaxRecipient> &list) { Decode(value, list, TakeFax); }
void DecodeEmails(const std::string &value, std::vector<CEmailRecipient> &list) { Decode(value, list, TakeEmail); }
void DecodeLaunchApps(const std::string &value, std::vector<CLaunchAppEntry> &list) {
  Decode(value, list, TakeLaunchApp);
}

} // namespace common
