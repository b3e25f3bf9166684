/*
 * Moves the alert settings and the serial line between memory and one section of a profile file.
 * Loading goes key by key with fallbacks; storing collects every key first and then writes them in
 * order. Each recipient list is a single value of caret-separated fields, taken apart by a Take
 * function and put together by an Encode function, so the two must agree on fields and order. For
 * some keys a stored "0" means not set and leaves the caller's value alone. With an empty file
 * name, loading and both ways of saving do nothing.
 */
#include "clients/san/alert_settings.h"

#include <functional>

#include "clients/common/caret_list.h"
#include "clients/common/number_text.h"
#include "clients/common/profile_forced.h"
#include "clients/common/profile_reader.h"
#include "clients/platform/profile.h"

namespace san {
namespace {

constexpr const char *kComm = "COMM_SECTION";
using Reader = common::ProfileSectionReader;

// "%d,%ul,%d,%d,%d,%d": port, baud followed by 'l', parity, data bits,
// stop bits, flow bits. Values that do not fit their fields do not parse.
bool ParseCommSetting(const std::string &text, CommLineSettings &line) {
  // "2,19200l,0,8,0,0" is cut at the first comma into port 2, then at "l," into baud 19200, and
  // the remaining "0,8,0,0" gives parity 0, 8 data bits, stop 0 and flow 0.
  int port = 0, baud = 0, rest[4] = {};
  std::string_view t = text;
  size_t comma = t.find(',');
  if (comma == std::string_view::npos || !common::ParseDecimal(t.substr(0, comma), &port)) return false;
  t.remove_prefix(comma + 1);
  size_t ell = t.find("l,");
  if (ell == std::string_view::npos || !common::ParseDecimal(t.substr(0, ell), &baud)) return false;
  // Only digits (and leading blanks) may stand between the comma and the 'l'.
  for (char c : t.substr(0, ell))
    if (!(c == ' ' || (c >= '0' && c <= '9'))) return false;
  t.remove_prefix(ell + 2);
  if (common::ScanDecimals(t, ',', 4, rest) != 4) return false;
  // Checked before the casts below, since a port of 256 would become 0 in a uint8_t.
  if (port < 0 || port > 255 || baud <= 0 || rest[0] < 0 || rest[0] > 4 || rest[1] < 5 || rest[1] > 8 ||
      rest[2] < 0 || rest[2] > 2 || rest[3] < 0 || rest[3] > 7)
    return false;
  // The only write to line, so a text that fails to parse leaves it as it was.
  line = CommLineSettings{uint8_t(port), uint32_t(baud), uint8_t(rest[0]), uint8_t(rest[1]), uint8_t(rest[2]),
                          uint8_t(rest[3])};
  return true;
}

// Reads records until one cannot be completed; an incomplete last record
// is dropped. take fills one record from the front of the list text.
template <typename Record, typename Take>
void ReadList(const Reader &r, const char *key, std::vector<Record> &out, Take take) {
  // Records are added to what out already holds, so a caller who wants just the file's list passes
  // an empty vector. A missing key or "0" adds nothing.
  auto v = r.Value(key);
  if (!v || *v == "0") return;
  // A copy, because take removes the fields it reads from the front; the loop ends when the text
  // runs out of complete records.
  std::string list = *v;
  for (;;) {
    Record record;
    if (!take(list, record)) return;
    out.push_back(record);
  }
}

// The && chain reads strictly from left to right and stops at the first missing field, so this
// order is the stored format.
bool TakePager(std::string &l, CPagerRecipient &p) {
  using common::ExtractCaretField;
  return ExtractCaretField(l, p.dial_prefix) && ExtractCaretField(l, p.number) &&
         ExtractCaretField(l, p.dial_suffix) && ExtractCaretField(l, p.dial_delay) &&
         ExtractCaretField(l, p.modem_setup) && ExtractCaretField(l, p.modem_hangup) &&
         ExtractCaretField(l, p.message_prefix) && ExtractCaretField(l, p.message_suffix) &&
         ExtractCaretField(l, p.message_delay) && common::ExtractCaretInt(l, p.pager_type) &&
         common::ExtractCaretInt(l, p.enabled);
}

bool TakeFax(std::string &l, CFaxRecipient &f) {
  return common::ExtractCaretField(l, f.number) && common::ExtractCaretField(l, f.header) &&
         common::ExtractCaretInt(l, f.software) && common::ExtractCaretInt(l, f.enabled);
}

bool TakeEmail(std::string &l, CEmailRecipient &e) {
  return common::ExtractCaretField(l, e.recipient) && common::ExtractCaretField(l, e.subject) &&
         common::ExtractCaretInt(l, e.enabled);
}

// launch_once comes before enabled here and in EncodeLaunchApps. Both are integers, so swapping
// them on one side would still parse and silently exchange the two.
bool TakeLaunchApp(std::string &l, CLaunchAppEntry &a) {
  return common::ExtractCaretField(l, a.command_line) && common::ExtractCaretInt(l, a.launch_once) &&
         common::ExtractCaretInt(l, a.enabled);
}

// Numbered("APPLICATION", 3) gives "APPLICATION3".
std::string Numbered(const char *key, int n) { return key + std::to_string(n); }

} // namespace

// Nine texts and two numbers for each pager, as TakePager expects. A new field must go into both
// functions at the same place, and lists already stored would then be split at the wrong fields.
std::string EncodePagers(const std::vector<CPagerRecipient> &list) {
  common::CaretListWriter w;
  for (const auto &p : list)
    w.Text(p.dial_prefix).Text(p.number).Text(p.dial_suffix).Text(p.dial_delay).Text(p.modem_setup)
        .Text(p.modem_hangup).Text(p.message_prefix).Text(p.message_suffix).Text(p.message_delay)
        .Number(p.pager_type).Number(p.enabled);
  return w.str();
}

// Fields follow TakeFax: two texts, then the two numbers.
std::string EncodeFaxes(const std::vector<CFaxRecipient> &list) {
  common::CaretListWriter w;
  for (const auto &f : list) w.Text(f.number).Text(f.header).Number(f.software).Number(f.enabled);
  return w.str();
}

std::string EncodeEmails(const std::vector<CEmailRecipient> &list) {
  common::CaretListWriter w;
  for (const auto &e : list) w.Text(e.recipient).Text(e.subject).Number(e.enabled);
  return w.str();
}

std::string EncodeLaunchApps(const std::vector<CLaunchAppEntry> &list) {
  common::CaretListWriter w;
  for (const auto &a : list) w.Text(a.command_line).Number(a.launch_once).Number(a.enabled);
  return w.str();
}

void LoadAlertSettings(const std::string &file, AlertSettings &s, CommLineSettings &line) {
  if (file.empty()) return;
  const Reader r(file, kComm);
  // A missing value or "0" leaves line untouched. A value that does not parse changes only the
  // baud rate, to 19200, and the other line settings keep what the caller passed in.
  if (auto v = r.Value("COMM_SETTING"); v && *v != "0") {
    if (!ParseCommSetting(*v, line)) line.baud = 19200;
  }
  // These reads assign in any case, with the second argument as the fallback, so the caller's
  // earlier value is lost.
  s.modem_init = r.Text("MODEM_INIT", "AT&F&C1&D2L1");
  s.pager_init = r.Text("PAGER_INIT", "");
  s.fax_number = r.Text("FAXNUMBER", "");
  s.pager_text = r.Text("PAGER", "");
  // ATDT is the Hayes command for tone dialling, and each comma in the delay is a pause of the
  // modem.
  s.dial_prefix = r.Text("PAGER_PREFIX", "ATDT");
  s.dial_suffix = r.Text("PAGER_SUFFIX", "#");
  s.dial_delay = r.Text("PAGER_DELAY", ",,,,");
  s.email_recipient = r.Text("EMAILRECIP", "");
  s.fax_prefix = r.Text("FAXPREFIX", "");
  // Passed by reference, unlike the assignments around it, so the field keeps its present value
  // when the file supplies none.
  r.DecimalUnlessZero("BROADCASTTIME", s.broadcast_time);
  s.sound_warning = r.Integer("SOUNDWARNING", 0);
  s.text_pager = r.Integer("TEXTPAGER", 0);
  s.fax_on = r.Integer("FAXENABLED", 0);
  s.pager_on = r.Integer("PAGERENABLED", 0);
  // The only switch here whose fallback is on; the others fall back to 0.
  s.auto_config_on = r.Integer("SMARTCONFIGENABLED", 1);
  s.launch_on = r.Integer("LAUNCHAPPENABLED", 0);
  s.email_on = r.Integer("EMAILENABLED", 0);
  r.DecimalUnlessZero("FAXSOFTWARE", s.fax_software);
  r.DecimalUnlessZero("PAGELIMIT", s.page_limit);
  // Taken only when longer than one character and not starting with '0': "C:\FAX" replaces the
  // directory, while "0" or an empty value leaves it.
  for (auto [key, out] : {std::pair{"FAXINSTALLDIR", &s.fax_directory}, std::pair{"FAXUSERSCRIPT", &s.fax_user_script}}) {
    auto v = r.Value(key);
    if (v && v->size() > 1 && (*v)[0] != '0') *out = r.Text(key, "");
  }
  if (auto v = r.Value("FAXMODEMINIT"); v && *v != "0") s.fax_modem_init = r.Text("FAXMODEMINIT", "");

  ReadList(r, "PAGER", s.pagers, TakePager);
  ReadList(r, "FAX", s.faxes, TakeFax);
  ReadList(r, "LAUNCHAPP", s.launch_apps, TakeLaunchApp);
  // Keys count from 1 and the array from 0, so SEVERITYCHECK2 belongs to s.launch[1].
  for (int n = 1; n <= 4; ++n) {
    r.DecimalUnlessZero(Numbered("ENABLELAUNCHAPP", n), s.launch[size_t(n - 1)].enabled);
    s.launch[size_t(n - 1)].severity_mask = r.Integer(Numbered("SEVERITYCHECK", n), 0);
  }
  s.event_log_file_name = r.Text("EVENTLOGFILENAME", "");
  for (int n = 1; n <= 4; ++n) s.launch[size_t(n - 1)].command_line = r.Text(Numbered("APPLICATION", n), "");
  ReadList(r, "EMAIL", s.emails, TakeEmail);
}

int StoreAlertSettings(const std::string &file, const AlertSettings &s, const CommLineSettings &line) {
  if (file.empty()) return 0;
  // Written in this order by the loop at the end, so where a key occurs twice the later entry is
  // the one that stays.
  std::vector<std::pair<std::string, std::string>> keys;
  auto text = [&](const char *key, const std::string &v) { keys.emplace_back(key, v); };
  auto number = [&](const std::string &key, int v) { keys.emplace_back(key, std::to_string(v)); };
  // Has to match ParseCommSetting, including the 'l' after the baud rate: port 1 at 9600 with 8
  // data bits and zeros elsewhere gives "1,9600l,0,8,0,0". Without the 'l' the next load would
  // reject the text and set 19200.
  keys.emplace_back("COMM_SETTING", std::to_string(line.port) + "," + std::to_string(line.baud) + "l," +
                                        std::to_string(line.parity) + "," + std::to_string(line.data_bits) + "," +
                                        std::to_string(line.stop_bits) + "," + std::to_string(line.flow));
  text("MODEM_INIT", s.modem_init);
  text("PAGER_INIT", s.pager_init);
  text("FAXNUMBER", s.fax_number);
  text("PAGER", s.pager_text);
  text("PAGER_PREFIX", s.dial_prefix);
  text("PAGER_SUFFIX", s.dial_suffix);
  text("PAGER_DELAY", s.dial_delay);
  text("EMAILRECIP", s.email_recipient);
  text("FAXPREFIX", s.fax_prefix);
  text("FAXINSTALLDIR", s.fax_directory);
  text("FAXUSERSCRIPT", s.fax_user_script);
  number("BROADCASTTIME", s.broadcast_time);
  number("SOUNDWARNING", s.sound_warning);
  number("FAXENABLED", s.fax_on);
  number("EMAILENABLED", s.email_on);
  number("PAGERENABLED", s.pager_on);
  number("SMARTCONFIGENABLED", s.auto_config_on);
  number("LAUNCHAPPENABLED", s.launch_on);
  // Any nonzero value is stored as 1; the other switches are written as they are.
  number("TEXTPAGER", s.text_pager ? 1 : 0);
  number("FAXSOFTWARE", s.fax_software);
  number("PAGELIMIT", s.page_limit);
  text("FAXMODEMINIT", s.fax_modem_init);
  // "PAGER" again: the list replaces the pager text written above.
  text("PAGER", EncodePagers(s.pagers));
  text("FAX", EncodeFaxes(s.faxes));
  text("EMAIL", EncodeEmails(s.emails));
  text("LAUNCHAPP", EncodeLaunchApps(s.launch_apps));
  for (int n = 1; n <= 4; ++n) {
    number(Numbered("ENABLELAUNCHAPP", n), s.launch[size_t(n - 1)].enabled);
    number(Numbered("SEVERITYCHECK", n), s.launch[size_t(n - 1)].severity_mask);
  }
  text("EVENTLOGFILENAME", s.event_log_file_name);
  for (int n = 1; n <= 4; ++n) keys.emplace_back(Numbered("APPLICATION", n), s.launch[size_t(n - 1)].command_line);

  // Stops at the first key that cannot be written and returns its code; the keys before it are in
  // the file by then.
  for (const auto &[key, value] : keys)
    if (int rc = common::WriteProfileStringForced(kComm, key, value, file)) return rc;
  return 0;
}

// Writes this one key and leaves the rest of the section alone, so other changes held in s do not
// reach the file. Returns 0 or the failing write's code, as StoreAlertSettings does.
int SaveSmartConfigSetting(const std::string &file, const AlertSettings &s) {
  if (file.empty()) return 0;
  return common::WriteProfileStringForced(kComm, "SMARTCONFIGENABLED", std::to_string(s.auto_config_on), file);
}

} // namespace san
