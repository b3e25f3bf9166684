// kiv2cl's e-mail and fax alert senders. Without a user script a message
// goes through the mail library (common/alert_mail.h: Simple MAPI's stand-in);
// with one, the launcher bridge runs the script on the host, the message
// text waiting in a message file of the working directory.
//
// Script templates run through the launcher's shell. The values put in
// (recipients, subjects, fax numbers and headers from the settings, the
// message file's name) are quoted by common/command_template.h, so none
// runs as shell text; a command line longer than 1023 characters is not run.
// Without the launcher a fax script runs here, split into its words with
// no shell, each value within its own word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "clients/platform/mail.h"

namespace host {

// Results besides the mail library's.
inline constexpr int kMessageFileFailed = 1; // the message file could not be written
inline constexpr int kScriptRunFailed = 2;   // a script line was too long or the launcher did not run it
inline constexpr int kScriptFailed = 3;      // a script run here and waited for ended with a status
inline constexpr size_t kScriptLineMax = 1023;
// The message files "messagefile.0" to "messagefile.15" are used in turn,
// so a script still reading one is not overwritten by the next alert.
inline constexpr int kMessageFiles = 16;

// WriteMessageFile: the text (without terminator) into the next message
// file of the working directory, created anew with mode 0600. 0 with its
// name in *name, or 1.
int WriteMessageFile(std::string_view text, std::string *name);

// The command lines the scripts run (see RunMailScript, RunFaxScript).
std::string MailScriptLine(std::string_view script, const std::string &message_file, const std::string &recipient,
                           const std::string &subject);
std::string FaxScriptLine(std::string_view script, const std::string &numbers, const std::string &name,
                          const std::string &message_file);
// The fax script's arguments without the launcher: the script split into
// words as a command line is (plat::SplitCommandLine), then in each word
// the sequences of RunFaxScript replaced by the plain values, so a value
// with blanks stays within its word.
std::vector<std::string> FaxScriptArguments(std::string_view script, const std::string &numbers,
                                            const std::string &name, const std::string &message_file);

// RunMailScript: writes the message's note to a message file, then runs
// the script through the launcher once per addressed recipient, with "%M"
// or "%m" the file's name, "%R" or "%r" the recipient (its fax form for
// faxes), "%S" or "%s" the subject and "%%" one '%'; any other '%' and the
// character after it stay as they are. Returns 0; 1 when the file could
// not be written (nothing runs); 2 when a line was not run.
int RunMailScript(const plat::MailMessage &message, std::string_view script);

// RunFaxScript: writes message to a message file and runs the script once
// through the launcher, with "%N" or "%n" the numbers, "%H" or "%h" the
// name, "%M" or "%m" the file's name and "%%" one '%'; for any other '%'
// the '%' is dropped and the character after it stays. The level is not
// used. Returns 0, 1 or 2 as RunMailScript.
int RunFaxScript(std::string_view numbers, std::string_view name, std::string_view level, std::string_view message,
                 std::string_view script);

// SendAlertMail: one alert to the ';'-separated recipients (at most 16;
// an empty name counts but is not addressed), as common::SendAlertMail
// composes it (subject cut to 259 characters or made from the message's
// first letter, message cut to 255). With a script: RunMailScript's result.
// Without: the mail library's result (0 sent; 2 no mail library; 14 a fax
// address, which no service here takes; 25 nobody addressed).
int SendAlertMail(std::string_view recipients, const char *subject, std::string_view message, int fax,
                  std::string_view script);

// SendAlertFax: with a script, RunFaxScript through the launcher when the
// bridge is open; else the message file written and the script started
// here with FaxScriptArguments: 0 started (with wait_for_script: ended
// with status 0), 1 the file could not be written, 2 it did not start, 3
// it ended with another status. Without a script the fax would go as mail
// ("<name>\n<message>" to "[fax:<number>]" recipients), which the mail
// library refuses unsent here: 14. The software and the ignored directory
// are not used.
int SendAlertFax(std::string_view numbers, std::string_view name, std::string_view level, std::string_view message,
                 int software, std::string_view ignored, std::string_view script, bool wait_for_script = false);

} // namespace host
