// The automatic configuration's rules file ("autoconfig.dat", section
// "AutoWizard"): its three flags, the rule chosen by the number of usable
// disks, the default rules, and the error texts that name the file.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "clients/platform/profile.h"
#include "clients/san/files/auto_configurator.h"

namespace san {
namespace {

// ReadRules pairs these names by position with its list of flag members, so the two must keep the
// same order and length.
constexpr const char *kFlagKeys[] = {"SparesBestFit", "LogDriveChannelBalanced", "LunMappingSequential"};

// The key is written to the file as decimal text, the form in which SelectRule looks for it later.
struct DefaultRule {
  int key;
  const char *rule;
};

// Each key is the number of disks its rule uses. Key 5 comes twice, as it
// always has; there are no keys 18, 26, 34, 42, 50 and 58.
constexpr DefaultRule kDefaultRules[] = {
    {1, "1 JBOD WT 16KB ;"},
    {2, "2 R0 WT 16KB ;"},
    {3, "2 R1 WT 16KB ; 1S ;"},
    {4, "2+1 R5 WT 16KB ; 1S ;"},
    {5, "3+1 R5 WT 16KB ; 1S ;"},
    {5, "3+1 R5 WT 16KB ; 1S ;"},
    {6, "4+1 R5 WT 16KB ; 1S ;"},
    {7, "5+1 R5 WT 16KB ; 1S ;"},
    {8, "6+1 R5 WT 16KB ; 1S ;"},
    {9, "7+1 R5 WT 16KB ; 1S ;"},
    {10, "5+1 R5 WT 16KB ; 2+1 R5 WT 16KB ; 1S ;"},
    {11, "6+1 R5 WT 16KB ; 2+1 R5 WT 16KB ; 1S ;"},
    {12, "7+1 R5 WT 16KB ; 2+1 R5 WT 16KB ; 1S ;"},
    {13, "7+1 R5 WT 16KB ; 3+1 R5 WT 16KB ; 1S ;"},
    {14, "7+1 R5 WT 16KB ; 4+1 R5 WT 16KB ; 1S ;"},
    {15, "7+1 R5 WT 16KB ; 5+1 R5 WT 16KB ; 1S ;"},
    {16, "7+1 R5 WT 16KB ; 6+1 R5 WT 16KB ; 1S ;"},
    {17, "7+1 R5 WT 16KB ; *2 ; 1S ;"},
    {19, "7+1 R5 WT 16KB ; *2 ; 2 R1 WT 16KB ; 1S ;"},
    {20, "7+1 R5 WT 16KB ; *2 ; 2+1 R5 WT 16KB ; 1S ;"},
    {21, "7+1 R5 WT 16KB ; *2 ; 3+1 R5 WT 16KB ; 1S ;"},
    {22, "7+1 R5 WT 16KB ; *2 ; 4+1 R5 WT 16KB ; 1S ;"},
    {23, "7+1 R5 WT 16KB ; *2 ; 5+1 R5 WT 16KB ; 1S ;"},
    {24, "7+1 R5 WT 16KB ; *2 ; 6+1 R5 WT 16KB ; 1S ;"},
    {25, "7+1 R5 WT 16KB ; *3 ; 1S ;"},
    {27, "7+1 R5 WT 16KB ; *3 ; 2 R1 WT 16KB ; 1S ;"},
    {28, "7+1 R5 WT 16KB ; *3 ; 2+1 R5 WT 16KB ; 1S ;"},
    {29, "7+1 R5 WT 16KB ; *3 ; 3+1 R5 WT 16KB ; 1S ;"},
    {30, "7+1 R5 WT 16KB ; *3 ; 4+1 R5 WT 16KB ; 1S ;"},
    {31, "7+1 R5 WT 16KB ; *3 ; 5+1 R5 WT 16KB ; 1S ;"},
    {32, "7+1 R5 WT 16KB ; *3 ; 6+1 R5 WT 16KB ; 1S ;"},
    {33, "7+1 R5 WT 16KB ; *4 ; 1S ;"},
    {35, "7+1 R5 WT 16KB ; *4 ; 2 R1 WT 16KB ; 1S ;"},
    {36, "7+1 R5 WT 16KB ; *4 ; 2+1 R5 WT 16KB ; 1S ;"},
    {37, "7+1 R5 WT 16KB ; *4 ; 3+1 R5 WT 16KB ; 1S ;"},
    {38, "7+1 R5 WT 16KB ; *4 ; 4+1 R5 WT 16KB ; 1S ;"},
    {39, "7+1 R5 WT 16KB ; *4 ; 5+1 R5 WT 16KB ; 1S ;"},
    {40, "7+1 R5 WT 16KB ; *4 ; 6+1 R5 WT 16KB ; 1S ;"},
    {41, "7+1 R5 WT 16KB ; *5 ; 1S ;"},
    {43, "7+1 R5 WT 16KB ; *5 ; 2 R1 WT 16KB ; 1S ;"},
    {44, "7+1 R5 WT 16KB ; *5 ; 2+1 R5 WT 16KB ; 1S ;"},
    {45, "7+1 R5 WT 16KB ; *5 ; 3+1 R5 WT 16KB ; 1S ;"},
    {46, "7+1 R5 WT 16KB ; *5 ; 4+1 R5 WT 16KB ; 1S ;"},
    {47, "7+1 R5 WT 16KB ; *5 ; 5+1 R5 WT 16KB ; 1S ;"},
    {48, "7+1 R5 WT 16KB ; *5 ; 6+1 R5 WT 16KB ; 1S ;"},
    {49, "7+1 R5 WT 16KB ; *6 ; 1S ;"},
    {51, "7+1 R5 WT 16KB ; *6 ; 2 R1 WT 16KB ; 1S ;"},
    {52, "7+1 R5 WT 16KB ; *6 ; 2+1 R5 WT 16KB ; 1S ;"},
    {53, "7+1 R5 WT 16KB ; *6 ; 3+1 R5 WT 16KB ; 1S ;"},
    {54, "7+1 R5 WT 16KB ; *6 ; 4+1 R5 WT 16KB ; 1S ;"},
    {55, "7+1 R5 WT 16KB ; *6 ; 5+1 R5 WT 16KB ; 1S ;"},
    {56, "7+1 R5 WT 16KB ; *6 ; 6+1 R5 WT 16KB ; 1S ;"},
    {57, "7+1 R5 WT 16KB ; *7 ; 1S ;"},
    {59, "7+1 R5 WT 16KB ; *7 ; 2 R1 WT 16KB ; 1S ;"},
    {60, "7+1 R5 WT 16KB ; *7 ; 2+1 R5 WT 16KB ; 1S ;"},
    {61, "7+1 R5 WT 16KB ; *7 ; 3+1 R5 WT 16KB ; 1S ;"},
    {62, "7+1 R5 WT 16KB ; *7 ; 4+1 R5 WT 16KB ; 1S ;"},
    {63, "7+1 R5 WT 16KB ; *7 ; 5+1 R5 WT 16KB ; 1S ;"},
    {64, "7+1 R5 WT 16KB ; *7 ; 6+1 R5 WT 16KB ; 1S ;"},
    {65, "7+1 R5 WT 16KB ; *8 ; 1S ;"},
};

std::string Lower(std::string_view text) {
  std::string out(text);
  // The character goes through unsigned char because std::tolower is undefined for negative values
  // other than EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// The decimal value of a key that starts with a digit; false for other
// keys and for numbers past 32 bits.
bool RuleKeyValue(const std::string &key, uint32_t &value) {
  if (key.empty() || key[0] < '0' || key[0] > '9') return false;
  uint64_t v = 0;
  // Reading stops at the first character that is not a digit, so a key such as "12abc" counts as
  // 12.
  for (size_t i = 0; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
    v = v * 10 + uint64_t(key[i] - '0');
    // Testing after each digit means that the 64-bit value cannot wrap, however long the key is.
    // The output is left alone on failure.
    if (v > UINT32_MAX) return false;
  }
  value = uint32_t(v);
  return true;
}

std::string N(uint64_t value) { return std::to_string(value); }

} // namespace

std::string AutoConfigRulesPath(const std::string &data_folder) {
  // An empty folder gives the bare file name, which is then relative to the working directory.
  return data_folder.empty() ? std::string(kAutoRulesFileName) : data_folder + "/" + kAutoRulesFileName;
}

// Records the section and key before reading, so that an error here, or in the ParseFlag call that
// follows, names the right entry. A key with an empty value is treated like a missing one, and the
// caller's value changes only on success.
bool CAutoConfigurator::ReadRuleValue(std::string_view section, std::string_view key, std::string &value) {
  error_key_ = std::string(section) + "/" + std::string(key);
  const std::optional<std::string> found = plat::GetProfileValue(setup_.rules_file, section, key);
  if (!found || found->empty()) return Fail(kAutoValueMissing);
  value = *found;
  return true;
}

// Letter case does not matter, but nothing beyond these four words is accepted: "yes" or "2" is an
// error, and the flag then keeps its previous value.
bool CAutoConfigurator::ParseFlag(std::string_view text, int &flag) {
  const std::string word = Lower(text);
  if (word == "1" || word == "true") flag = 1;
  else if (word == "0" || word == "false") flag = 0;
  else return Fail(kAutoFlagIllegal);
  return true;
}

// Reads the three flags and then the rule, stopping at the first failure. CollectDisks must have
// run before, because the rule is chosen by its disk count.
bool CAutoConfigurator::ReadRules() {
  // Tested first so that a missing or unreadable file is reported as such and not as a missing
  // key.
  if (access(setup_.rules_file.c_str(), R_OK) != 0) return Fail(kAutoFileNotFound);
  int *const flags[] = {&spares_best_fit_, &channel_balanced_, &lun_sequential_};
  for (size_t i = 0; i < std::size(kFlagKeys); ++i) {
    std::string value;
    // The helper that fails has already set the error, so there is nothing to add here.
    if (!ReadRuleValue(kAutoRulesSection, kFlagKeys[i], value) || !ParseFlag(value, *flags[i])) return false;
  }
  return SelectRule();
}

// Picks the largest numeric key that does not exceed the usable disks. With the default rules, 18
// disks have no key of their own and get rule 17; the planner turns the disk left over into a
// spare.
bool CAutoConfigurator::SelectRule() {
  // Set in advance for the case that the section has no keys, where no single key could be named;
  // ReadRuleValue replaces it once a rule is read.
  error_key_ = std::string(kAutoRulesSection) + "/" + std::to_string(available_);
  const std::vector<std::string> keys = plat::GetProfileKeys(setup_.rules_file, kAutoRulesSection);
  if (keys.empty()) return Fail(kAutoValueMissing);
  uint32_t best = 0;
  std::string best_key;
  for (const std::string &key : keys) {
    uint32_t value = 0;
    // Flag names drop out because they do not start with a digit. Zero is refused because a best
    // of 0 means that nothing was found. Of two keys with the same value, the first stays.
    if (RuleKeyValue(key, value) && value != 0 && value <= available_ && value > best) {
      best = value;
      // The key's own spelling is kept for the lookup: "05" counts as 5, but must be read back as
      // "05".
      best_key = key;
    }
  }
  // The section has keys, but none is a number within the disk count, for example when the
  // smallest key is 4 and only 3 disks are usable.
  if (best == 0) return Fail(kAutoDiskKeyMissing);
  if (!ReadRuleValue(kAutoRulesSection, best_key, rule_text_)) return false;
  // Set only after the rule text was read. Run clears the first of the two at its start but not
  // the second, which therefore keeps the last successful choice through a later failed run.
  disk_key_ = selected_key_ = int(best);
  return true;
}

// Writes the flags and then the rules one key at a time and stops at the first failure; entries
// already written stay in the file.
bool CAutoConfigurator::WriteDefaultRules() {
  auto write = [&](const std::string &key, std::string_view value) {
    error_key_ = std::string(kAutoRulesSection) + "/" + key;
    // A result of 0 means success. Otherwise Fail records the error, and its false becomes the
    // result.
    return plat::WriteProfileString(setup_.rules_file, kAutoRulesSection, key, value) == 0 || Fail(kAutoNotWriteable);
  };
  for (const char *key : kFlagKeys)
    if (!write(key, "1")) return false;
  for (const DefaultRule &rule : kDefaultRules)
    if (!write(std::to_string(rule.key), rule.rule)) return false;
  return true;
}

// Builds the text from the state the last failure left: the error code, the key being read, and
// the two arguments, whose meaning depends on the code. A new use of Fail must pass them in the
// order printed here.
std::string CAutoConfigurator::GetErrorText() const {
  std::string text;
  switch (error_) {
  case kAutoNoDisks: text = "No disks found"; break;
  case kAutoFileNotFound: text = "File not found"; break;
  case kAutoValueMissing: text = "File not readable\nSection/Key = <" + error_key_ + ">"; break;
  case kAutoNotWriteable: text = "File not writeable\nSection/Key = <" + error_key_ + ">"; break;
  case kAutoFlagIllegal: text = "Key's value illegal\nSection/Key = <" + error_key_ + ">"; break;
  case kAutoDiskKeyMissing: text = "Disk Key missing\nNumber of disks = " + N(available_); break;
  case kAutoTooManyLogicalDrives: text = "Defining too many Logical Drives"; break;
  case kAutoTooManyGroupsDefined: text = "Defining too many Drive Groups"; break;
  case kAutoMissingDriveCount: text = "Missing number of drives"; break;
  case kAutoMixedGrouping: text = "Mixing grouped and non-grouped definitions."; break;
  case kAutoMissingGroupStart: text = "Missing group start 'G('"; break;
  case kAutoMissingGroupEnd: text = "Missing group end ');'."; break;
  case kAutoMissingTerminator: text = "Missing terminator ';'"; break;
  case kAutoStripeSyntax: text = "Stripe size syntax, <decimal>'KB '"; break;
  case kAutoMissingWhiteSpace: text = "Missing white space"; break;
  case kAutoUnknownCachePolicy: text = "Unknown cache policy, s/b 'WB ' or 'WT '"; break;
  case kAutoUnknownRaidLevel: text = "Unknown RAID level, s/b 'R0','R1','R3','R5','R0+1','JBOD'"; break;
  case kAutoSizeSyntax: text = "LD size syntax, s/b <decimal>'MB'"; break;
  case kAutoMultiplierSyntax: text = "Multiplier syntax, format: *#"; break;
  case kAutoMultiplierRange: text = "Multiplier less than usable range, s/b >= 2"; break;
  // The requested number is array drives alone when CheckRules fails, and array drives plus spares
  // when TotalRequests does.
  case kAutoTooManyDisks:
    text = "Too many disks requested\nAvailable " + N(available_) + "\nRequested " + N(argument1_);
    break;
  case kAutoTooManyLogicalDisks:
    text = "Too many Logical Disks requested\nAvailable " + N(kAutoDriveCount) +
           "\nRequested " + N(argument1_);
    break;
  case kAutoTooManyGroups: text = "Too many Disk Groups requested\nAvailable " + N(kAutoGroupCount); break;
  // The logical drive is counted from 0 through all groups of the rule, so the first one is
  // reported as 0.
  case kAutoIllegalRaidLevel:
    text = "Illegal RAID level for number of physical drives in Logical Drive.\nNumber of physical drives " + N(argument1_) +
           "\nLogical Drive " + N(argument2_);
    break;
  case kAutoIllegalStripeSize:
    text = "Illegal Stripe Size in Logical Drive.\nRequested stripe size " + N(argument1_) + "KB" +
           "\nLogical Drive " + N(argument2_);
    break;
  case kAutoIllegalSize:
    text = "Illegal Logical Drive size.\nRequested size " + N(argument1_) + "MB" +
           "\nLogical Drive " + N(argument2_);
    break;
  case kAutoSpanningDisabled: text = "Spanning is disabled.\nSee 'ENABLE_SYSTEM_DRIVE_SPAN' in .ini file"; break;
  case kAutoCapacityMismatch:
    text = "Drive size - Requested capacity mismatch.\nLargest drive size " + N(argument1_) + "MB" +
           "\nRequested capacity " + N(argument2_) + "MB";
    break;
  default: text = "unknown error"; break;
  }
  // The range test depends on the numeric order of the error codes, so inserting or moving a code
  // can change which errors show a position. The offset is where the parser's cursor stopped,
  // before any blanks it had not yet taken: in "2 R9 WT 16KB ;" the unknown level is reported at
  // offset 1, just behind the "2".
  if ((error_ >= kAutoTooManyLogicalDrives && error_ <= kAutoMultiplierRange) || error_ == kAutoSpanningDisabled)
    text += "\nDisk Key " + N(uint64_t(disk_key_)) + "\nValue Offset " + N(uint64_t(value_offset_));
  // The code and file name end the text for every error, including one that has no message of its
  // own.
  text += "\nError code " + N(uint64_t(error_)) + "\nFile Name " + setup_.rules_file;
  return text;
}

} // namespace san
