// The four lists of alert entries both clients keep in "COMM_SECTION" of
// their settings file (pagers, faxes, e-mail recipients, programs to
// launch), each stored as one value that chains '^'-terminated fields,
// record after record: "%s^%s^...^%d^" per record, numbers in decimal.
#pragma once

#include <string>
#include <vector>

namespace common {

struct CPagerRecipient {
  std::string dial_prefix, number, dial_suffix, dial_delay, modem_setup, modem_hangup, message_prefix,
      message_suffix, message_delay;
  int pager_type = 0; // 0 numeric, 1 alphanumeric
  int enabled = 0;
  bool operator==(const CPagerRecipient &) const = default;
};

struct CFaxRecipient {
  std::string number, header;
  int enabled = 0;  // held before the software number; the file has software first
  int software = 0; // 0 "Microsoft At Work Fax", 1 "WinFax", 2 "QuickLink II"
  bool operator==(const CFaxRecipient &) const = default;
};

struct CEmailRecipient {
  std::string recipient, subject;
  int enabled = 0;
  bool operator==(const CEmailRecipient &) const = default;
};

struct CLaunchAppEntry {
  std::string command_line;
  int launch_once = 0; // not again while the program started last still runs
  int enabled = 0;
  bool operator==(const CLaunchAppEntry &) const = default;
};

// The list values as stored. A '^' cannot be stored in a field: text
// fields drop it, so later fields keep their places.
std::string EncodePagers(const std::vector<CPagerRecipient> &list);
std::string EncodeFaxes(const std::vector<CFaxRecipient> &list);
std::string EncodeEmails(const std::vector<CEmailRecipient> &list);
std::string EncodeLaunchApps(const std::vector<CLaunchAppEntry> &list);

// The readers append every complete record of value to list and stop at
// the first record that lacks a '^' (an incomplete last record is
// dropped). The value "0" holds no list. A number field that does not read
// is 0.
void DecodePagers(const std::string &value, std::vector<CPagerRecipient> &list);
void DecodeFaxes(const std::string &value, std::vector<CFaxRecipient> &list);
void DecodeEmails(const std::string &value, std::vector<CEmailRecipient> &list);
void DecodeLaunchApps(const std::string &value, std::vector<CLaunchAppEntry> &list);

} // namespace common
