/*
 * Moves the shared alert settings between a profile section and the records in memory. Reading
 * fills the values and the serial line key by key, with some keys leaving the old value in place
 * when theirs is not accepted. Writing appends to one entry list in two steps, and the texts must
 * go in before the numbers and lists, because both steps write "PAGER" and the list has to come
 * last.
 */
#include "clients/common/events/comm_section.h"

namespace common {
namespace {

// The fax directory and script rule: the value (or read_default for a
// missing key) unless it is one character long or starts with '0'.
void TakeUnlessShortOrZero(const ProfileSectionReader &r, const char *key, const char *read_default,
                           std::string &out) {
  // A default of "0" is itself one character long, so a missing key then leaves out as it was; an
  // empty value does the same.
  const std::string v = r.Text(key, read_default);
  if (v.size() > 1 && v[0] != '0') out = v;
}

template <typename Record>
void ReadList(const ProfileSectionReader &r, const char *key, std::vector<Record> &out,
              void (*decode)(const std::string &, std::vector<Record> &)) {
  decode(r.Value(key).value_or(""), out);
}

} // namespace

void ReadCommSectionValues(const ProfileSectionReader &r, const CommSectionRules &rules, CommSectionValues &v,
                           CommLineSettings &line) {
  if (auto setting = r.Value("COMM_SETTING"); setting && *setting != "0") {
    // Parsed into a copy, so a setting that reads but is out of range leaves line's other fields
    // alone. "1,9600l,0,9,0,2" parses, but 9 data bits fail the range test: line takes it whole
    // under keep_any_line_value, otherwise only its baud rate changes, to 19200.
    CommLineSettings read = line;
    if (ParseCommSetting(*setting, read) && (rules.keep_any_line_value || CommLineInRange(read)))
      line = read;
    else
      line.baud = 19200;
  }
  // These texts are assigned unconditionally, so a missing key puts the default given here over
  // whatever v held.
  v.modem_init = r.Text("MODEM_INIT", "AT&F&C1&D2L1");
  v.pager_init = r.Text("PAGER_INIT", "");
  v.fax_number = r.Text("FAXNUMBER", "");
  v.pager_text = r.Text("PAGER", "");
  v.dial_prefix = r.Text("PAGER_PREFIX", "ATDT");
  v.dial_suffix = r.Text("PAGER_SUFFIX", "#");
  v.dial_delay = r.Text("PAGER_DELAY", ",,,,");
  v.email_recipient = r.Text("EMAILRECIP", "");
  v.fax_prefix = r.Text("FAXPREFIX", "");
  r.DecimalUnlessZero("BROADCASTTIME", v.broadcast_time);
  v.sound_warning = r.Integer("SOUNDWARNING", 0);
  v.text_pager = r.Integer("TEXTPAGER", 0);
  v.fax_on = r.Integer("FAXENABLED", 0);
  v.pager_on = r.Integer("PAGERENABLED", 0);
  v.auto_config_on = r.Integer("SMARTCONFIGENABLED", 1);
  v.launch_on = r.Integer("LAUNCHAPPENABLED", 0);
  v.email_on = r.Integer("EMAILENABLED", 0);
  r.DecimalUnlessZero("FAXSOFTWARE", v.fax_software);
  r.DecimalUnlessZero("PAGELIMIT", v.page_limit);
  TakeUnlessShortOrZero(r, "FAXINSTALLDIR", "0", v.fax_directory);
  // The client's default passes the same test as a stored value, so it takes effect only when
  // longer than one character and not starting with '0'.
  TakeUnlessShortOrZero(r, "FAXUSERSCRIPT", rules.fax_script_default, v.fax_user_script);
  // Looser than the two keys above: only exactly "0" is refused, so a value such as "0x" is taken
  // here.
  if (auto init = r.Text("FAXMODEMINIT", "0"); init != "0") v.fax_modem_init = init;
  // "PAGER" again: the pager list, read whole like the other lists.
  ReadList(r, "PAGER", v.pagers, DecodePagers);
  ReadList(r, "FAX", v.faxes, DecodeFaxes);
  ReadList(r, "LAUNCHAPP", v.launch_apps, DecodeLaunchApps);
  ReadList(r, "EMAIL", v.emails, DecodeEmails);
}

void AppendCommSectionTexts(const CommSectionValues &v, const CommLineSettings &line, plat::ProfileEntries &keys) {
  keys.emplace_back("COMM_SETTING", FormatCommSetting(line));
  keys.emplace_back("MODEM_INIT", v.modem_init);
  keys.emplace_back("PAGER_INIT", v.pager_init);
  keys.emplace_back("FAXNUMBER", v.fax_number);
  keys.emplace_back("PAGER", v.pager_text);
  keys.emplace_back("PAGER_PREFIX", v.dial_prefix);
  keys.emplace_back("PAGER_SUFFIX", v.dial_suffix);
  keys.emplace_back("PAGER_DELAY", v.dial_delay);
  keys.emplace_back("EMAILRECIP", v.email_recipient);
  keys.emplace_back("FAXPREFIX", v.fax_prefix);
  // Written even when empty; on reading, an empty value here or in the script key leaves the
  // record's own text.
  keys.emplace_back("FAXINSTALLDIR", v.fax_directory);
  keys.emplace_back("FAXUSERSCRIPT", v.fax_user_script);
}

void AppendCommSectionNumbersAndLists(const CommSectionValues &v, plat::ProfileEntries &keys) {
  auto number = [&](const char *key, int n) { keys.emplace_back(key, std::to_string(n)); };
  number("BROADCASTTIME", v.broadcast_time);
  // Masks go out as plain decimal numbers: priorities 0 and 2 make 1 + 4, written as "5".
  number("SOUNDWARNING", v.sound_warning);
  number("FAXENABLED", v.fax_on);
  number("EMAILENABLED", v.email_on);
  number("PAGERENABLED", v.pager_on);
  number("SMARTCONFIGENABLED", v.auto_config_on);
  number("LAUNCHAPPENABLED", v.launch_on);
  // Reduced to 0 or 1, unlike the masks, so 5 is read back as 1.
  number("TEXTPAGER", v.text_pager ? 1 : 0);
  number("FAXSOFTWARE", v.fax_software);
  number("PAGELIMIT", v.page_limit);
  keys.emplace_back("FAXMODEMINIT", v.fax_modem_init);
  // "PAGER" again: the list replaces the pager text written before.
  keys.emplace_back("PAGER", EncodePagers(v.pagers));
  keys.emplace_back("FAX", EncodeFaxes(v.faxes));
  keys.emplace_back("EMAIL", EncodeEmails(v.emails));
  keys.emplace_back("LAUNCHAPP", EncodeLaunchApps(v.launch_apps));
}

} // namespace common
