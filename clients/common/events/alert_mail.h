// The mail path of the alerts: e-mail and fax alerts through the mail
// stand-in for Simple MAPI (plat::SendMail, SMTP to the server of the
// client's "platform.ini"), and ExecProgram, which starts a program.
//
// The "mail library" is bound once: at start-up when no launcher bridge is
// open, else by the first alert mail (one late attempt). Sends run one at
// a time: the event listener's alerts and the settings pages' test buttons
// may call from different threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "clients/platform/mail.h"

namespace common {

// What the mail library binds to: the client's data folder (its
// "platform.ini"), the client's name (the default sender) and the
// edition's alert prefix ("Ruk Alert! "), which starts the subjects the
// alerts make themselves.
struct MailSetup {
  std::string data_folder;
  std::string client_name;
  std::string alert_prefix;
};

// Results of the mail path besides plat::SendMail's (mapi.h).
inline constexpr int kMailLibraryMissing = 2; // MAPI_E_FAILURE: nothing bound

// Sets what LoadMapiLibrary binds; the application calls it before
// LoadMapiLibrary. A later call replaces it for later loads.
void SetMailSetup(MailSetup setup);

// LoadMapiLibrary: reads the mail settings of the setup's "platform.ini"
// (no SERVER: smtp://127.0.0.1:25) and binds the sender. Returns 0, or 2
// (kMailLibraryMissing, nothing bound) when SERVER is empty.
int LoadMapiLibrary();
// FreeMapiLibrary: unbinds the sender. Returns 0.
int FreeMapiLibrary();
bool MapiLibraryLoaded();

// Limits of the message record: the subject and note buffers hold 259 and
// 255 characters, at most 16 recipients of 255 characters each.
inline constexpr size_t kMailSubjectMax = 259;
inline constexpr size_t kMailNoteMax = 255;
inline constexpr size_t kMailRecipientsMax = 16;
inline constexpr size_t kMailNameMax = 255;

// SeverityLevelText: prefix and " Level 0 (Catastrophic)" for 'C', " Level 1
// (Serious)" 'S', " Level 2 (Errors)" 'E', " Level 3 (Warnings)" 'W',
// " Level 4 (Information)" 'I'; prefix alone for any other letter.
std::string SeverityLevelText(const std::string &prefix, char severity_letter);

// The recipient names of a ';'-separated list, in the form SendAlertMail
// sends them (see there).
std::vector<std::string> AlertRecipients(std::string_view list, bool fax);

// ComposeAlertMail: the message SendAlertMail sends (see there), with the
// alert prefix of the setup.
plat::MailMessage ComposeAlertMail(std::string_view recipients, const char *subject, std::string_view note, bool fax);

// SendAlertMail: one message to the ';'-separated recipients. A given
// subject is cut to 259 characters; without one (nullptr) the subject is
// the alert prefix and the level named by the note's first letter (C, S,
// E, W, I). The note is cut to 255 characters. Names end at ';' or the end
// of the list; the list ending right after a ';' (or an empty list) adds
// no name, but an empty item between two ';' is an empty name, which
// counts toward the 16 and is not addressed. With fax set every name goes
// as "[fax:<name>]", which the mail stand-in refuses.
// Returns plat::SendMail's result (0 sent; 2, 14, 25 refused or failed),
// or 2 when no sender is bound and the one late load was spent.
int SendAlertMail(std::string_view recipients, const char *subject, std::string_view note, bool fax);

// SendAlertFax: with a user script, starts it with ExecProgram (hidden)
// and returns that result; otherwise sends "<first>\n<second>" by
// SendAlertMail to the recipients with the fax flag set. The fax software,
// fax folder and program folder are not used.
int SendAlertFax(std::string_view recipients, std::string_view first, std::string_view second, int fax_software,
                 std::string_view fax_directory, std::string_view user_script, std::string_view program_directory);

// WinExec's results.
inline constexpr int kExecStarted = 33;     // above 31: started
inline constexpr int kExecNotFound = 2;     // ERROR_FILE_NOT_FOUND
inline constexpr int kExecOutOfResources = 0;

// ExecProgram: splits the command line into words (plat::SplitCommandLine;
// no shell) and starts the program; nobody waits for it, and it is reaped
// when it ends. The show mode has no meaning here. Returns 33 started, 2
// the program was not found (or the line is empty), 0 it could not start.
int ExecProgram(std::string_view command_line, int show);

} // namespace common
