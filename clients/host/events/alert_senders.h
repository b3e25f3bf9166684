// kiv2cl's e-mail and fax alert senders. Without a user script a message
// goes through the mail library (common/alert_mail.h: Simple MAPI's stand-in);
// with one, the launcher bridge runs the script on the host, the message
// text waiting in a message file of the program's private data folder.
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
#include <sys/types.h>
#include <vector>

#include "clients/platform/mail.h"

namespace host {

// Results besides the mail library's.
inline constexpr int kMessageFileFailed = 1; // the message file could not be written
inline constexpr int kScriptRunFailed = 2;   // a script line was too long or the launcher did not run it
inline constexpr int kScriptFailed = 3;      // a script run here and waited for ended with a status
inline constexpr size_t kScriptLineMax = 1023;
// SetMessageFileFolder: where message files are made: the program's own
// data folder (mode 0700). Without one no message file is written.
void SetMessageFileFolder(std::string folder);

// WriteMessageFile: the text (without terminator) into a new message file
// "messagefile.XXXXXX" of the message file folder, made anew with mode
// 0600 (mkstemp: nothing that stands there is opened or followed). 0 with
// its path in *name, or 1.
int WriteMessageFile(std::string_view text, std::string *name);
// RemoveMessageFile: removes a message file once its script has ended.
void RemoveMessageFile(const std::string &name);
// SweepMessageFiles: removes the message files of scripts the launcher
// ran that it no longer reports running (asked whenever a message file is
// written, and at the end of the run).
void SweepMessageFiles();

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
// bridge is open; else StartFaxScriptHere, the script left to run on (its
// message file removed when it ends): 0 started, 1 the file could not be
// written, 2 it did not start. Without a script the fax would go as mail
// ("<name>\n<message>" to "[fax:<number>]" recipients), which the mail
// library refuses unsent here: 14. The software and the ignored directory
// are not used.
int SendAlertFax(std::string_view numbers, std::string_view name, std::string_view level, std::string_view message,
                 int software, std::string_view ignored, std::string_view script);

// A fax script started here: its result (0, 1, 2 as SendAlertFax), its
// process (plat::StartProgram's, to be watched and released) and its
// message file (to be removed when it has ended).
struct LocalFaxScript {
  int result = kScriptRunFailed;
  pid_t pid = -1;
  std::string message_file;
};
// StartFaxScriptHere: writes the message file and starts the script here
// with FaxScriptArguments. Nothing waits for it.
LocalFaxScript StartFaxScriptHere(std::string_view numbers, std::string_view name, std::string_view message,
                                  std::string_view script);

} // namespace host
