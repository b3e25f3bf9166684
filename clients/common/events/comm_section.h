// The values of "COMM_SECTION" both clients keep in their settings file,
// read and written by the same rules: the serial line of the pager modem,
// the modem, pager and fax texts, the severity masks of the alert kinds
// (bit p: priority p, bit 0 "Critical"), and the four alert entry lists.
// Each client adds its own keys around them.
#pragma once

#include <string>
#include <vector>

#include "clients/common/events/alert_entries.h"
#include "clients/common/events/comm_line.h"
#include "clients/common/files/profile_reader.h"
#include "clients/platform/profile.h"

namespace common {

// With the application's start values.
struct CommSectionValues {
  std::string modem_init = "AT&F&C1&D2L1";
  std::string pager_init, fax_number;
  // "PAGER" read as a text first: the older alarm page's pager number. The
  // pager list is written to the same key last, so after a reload this
  // holds the list's text, cut to 259 characters.
  std::string pager_text;
  std::string dial_prefix = "ATDT", dial_suffix = "#", dial_delay = ",,,,";
  std::string email_recipient, fax_prefix;
  std::string fax_directory, fax_user_script, fax_modem_init;
  int broadcast_time = 1;
  int sound_warning = 0; // severity mask of the alarm sound
  int text_pager = 0;
  int fax_on = 0;        // severity masks
  int email_on = 0;
  int pager_on = 0;
  int auto_config_on = 1; // SMARTCONFIGENABLED
  int launch_on = 0;
  int fax_software = 0;
  int page_limit = 1;
  std::vector<CPagerRecipient> pagers;
  std::vector<CFaxRecipient> faxes;
  std::vector<CEmailRecipient> emails;
  std::vector<CLaunchAppEntry> launch_apps;
  bool operator==(const CommSectionValues &) const = default;
};

// Where the clients' rules differ.
struct CommSectionRules {
  // Line values the port cannot take: kept (the channel refuses them when
  // it opens), or the setting counts as malformed.
  bool keep_any_line_value = false;
  // FAXUSERSCRIPT when the key is missing.
  const char *fax_script_default = "0";
};

// ReadCommSectionValues: reads the shared keys of the reader's section.
// COMM_SETTING other than "0" that does not read sets only the baud rate,
// to 19200. Texts are cut at 259 characters, lists read whole and appended
// to (an incomplete last record dropped). BROADCASTTIME, FAXSOFTWARE and
// PAGELIMIT are taken unless they start with '0'; FAXINSTALLDIR and
// FAXUSERSCRIPT unless one character long or starting with '0';
// FAXMODEMINIT unless "0".
void ReadCommSectionValues(const ProfileSectionReader &r, const CommSectionRules &rules, CommSectionValues &v,
                           CommLineSettings &line);

// AppendCommSectionTexts: COMM_SETTING, then the texts from MODEM_INIT to
// FAXUSERSCRIPT (PAGER holding the pager text).
void AppendCommSectionTexts(const CommSectionValues &v, const CommLineSettings &line, plat::ProfileEntries &keys);
// AppendCommSectionNumbersAndLists: the numbers from BROADCASTTIME to
// PAGELIMIT (TEXTPAGER as 0 or 1), FAXMODEMINIT, then the lists PAGER,
// FAX, EMAIL and LAUNCHAPP.
void AppendCommSectionNumbersAndLists(const CommSectionValues &v, plat::ProfileEntries &keys);

} // namespace common
