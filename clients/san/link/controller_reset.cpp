// The controller reset: the offered reset after a parameter change, and the
// reset with partner handling, each followed by the wait for the
// controllers to come back, judged by the dual-controller status.
#include <cstdio>
#include <string>

#include "clients/san/link/server_connection.h"

namespace san {

namespace {

constexpr uint8_t kOpReset = 87;      // old interface
constexpr uint8_t kResetKindFull = 4; // ResetDevice's reset kind

constexpr uint32_t kStartupWaitMs = 40000;
constexpr uint32_t kPollMs = 2000;
// Together with the startup wait this bounds the sleeping at 40 + 100 x 2 = 240 seconds.
constexpr int kPolls = 100;
// Poll 21 comes after 40 + 21 x 2 = 82 seconds of sleeping; before that, a controller still
// starting is given more time.
constexpr int kStartupPoll = 21; // status 3 ends the polls from this one on
constexpr uint32_t kRetryMs = 1000;
constexpr int kPasses = 3;
constexpr int kAttemptsPerPass = 10;

// Dual-controller states.
constexpr int kStateNoPartner = 0;
constexpr int kStateActive = 2;
constexpr int kStateStarting = 3;

// Refusals of the controller reset.
constexpr int kBusy = 0x106;
constexpr int kSlaveOpFailed = 0x10F;
constexpr int kPartnerFailed = 0x11E;
constexpr int kCommandFailed = 0x140;
// The server refuses the right: reported at once.
constexpr int kNotSuperUser = 0xF080;
constexpr int kLoginRequired = 0xF09C;

constexpr char kOfferReset[] =
    "Controller reset is recommended, it will take more than 30 seconds.\nContinue to reset controller?";
constexpr char kNoStartup[] = "Controllers may not have completed startup.";
constexpr char kStateInQuestion[] = "Controller reset failed. Controller state in question";
constexpr char kInitiating[] = "Initiating controller system reset.\nReset will take 30+ seconds.";
constexpr char kBusyRetry[] = "The controller reset has failed.\nController is busy(0x0106).\nPlease stop I/O and "
                              "try again.\nWould you like to retry the reset now?";
constexpr char kResetFailed[] = "The controller reset has failed.\nError 0x%04x - %s";
constexpr char kNotReset[] = "The controller has not been reset.";

const char *RefusalText(int code) {
  switch (code) {
  case kBusy: return "Controller busy";
  case kSlaveOpFailed: return "Slave op failed";
  case kPartnerFailed: return "Partner failed";
  case kCommandFailed: return "Command failed";
  default: return "Nexus not reached";
  }
}

} // namespace

// Without an interaction the answer is IDOK, which is not IDYES. Both yes/no questions here then
// count as declined: no offered reset is made, and a busy controller is given up after the first
// pass.
int CServerConnection::AskBox(const std::string &text, plat::BoxButtons buttons, plat::BoxIcon icon,
                              int default_button) {
  if (!context_->interaction) return plat::IDOK;
  plat::BoxRequest box;
  box.text = text;
  box.buttons = buttons;
  box.icon = icon;
  box.default_button = default_button;
  return context_->interaction->ShowBox(box);
}

// The quiet mark covers just this one read and is 0 afterwards, whatever it was before the call.
int CServerConnection::QuietDualStatus(uint8_t controller) {
  m_QuietAll = 1;
  const int status = GetDualControllerStatus(controller);
  m_QuietAll = 0;
  return status;
}

// The windows keep painting through the reset's minute (the user's input
// waits with it), as through the partner commands' waits.
int CServerConnection::WaitForResetToSettle(uint8_t controller, int remembered) {
  plat::Clock &clock = *context_->clock;
  clock.SleepPaintingMs(kStartupWaitMs);
  for (int poll = 1; poll <= kPolls; ++poll) {
    clock.SleepPaintingMs(kPollMs);
    int status = 0;
    // Three reads are made and only the last one is judged.
    for (int read = 0; read < 3; ++read) status = QuietDualStatus(controller);
    // A return to the remembered state ends the wait even if that state is neither 0 nor 2, since
    // a controller may have been in it before the reset.
    if (status == kStateNoPartner || status == kStateActive || status == remembered) break;
    if (status == kStateStarting && poll >= kStartupPoll) break;
  }
  // The state is read afresh after the loop, so the returned status can differ from the one that
  // ended the polls. It is also the answer when all polls run out.
  int status = 0;
  for (int read = 0; read < 3; ++read) status = QuietDualStatus(controller);
  return status;
}

// Sends the reset once and ignores the command's own result; only the dual-controller status after
// the wait decides which warning, if any, appears.
void CServerConnection::ResetControllerWithPrompt(uint8_t controller) {
  if (AskBox(kOfferReset, plat::BoxButtons::YesNo, plat::BoxIcon::Information) != plat::IDYES) return;
  plat::Interaction *ui = context_->interaction;
  if (ui) ui->BeginWaitCursor();
  // Must be read before the reset is sent, because the wait and the final judgement compare
  // against it.
  const int remembered = QuietDualStatus(controller);
  if (m_NewInterface) {
    ClearBuffer();
    m_QuietAll = 1;
    ResetDevice(kResetKindFull);
  } else {
    SendQrcCmd(kOpReset, controller, 0, 0, 0, 0, {});
  }
  const int status = WaitForResetToSettle(controller, remembered);
  // The same state as before counts as success without a box. Remembered 2 and now 5 warns that
  // the state is in question; 5 before and after says nothing.
  if (status != remembered) {
    if (status == kStateStarting) ShowBox(kNoStartup, plat::BoxIcon::Warning);
    else if (status != kStateNoPartner && status != kStateActive) ShowBox(kStateInQuestion, plat::BoxIcon::Warning);
  }
  if (ui) ui->EndWaitCursor();
}

// kResetBusyDeclined has no case of its own and gets the default text, as no reset took place.
std::string CServerConnection::ResetFailureText(int code) {
  switch (code) {
  case kResetNoStartup: return kNoStartup;
  case kResetStatusUnreadable:
  case kResetPartnerFailed: return kStateInQuestion;
  default: return kNotReset;
  }
}

int CServerConnection::ResetControllerTold(uint8_t controller) {
  const int code = ResetController(controller);
  // ResetController has already shown a box for a refusal when the flag is set; the test keeps the
  // user from being told twice.
  if (code != 0 && !m_ResetRefusalShown) ShowBox(ResetFailureText(code), plat::BoxIcon::Warning);
  return code;
}

// Sends up to 3 x 10 reset commands while the controller answers busy, with a second between the
// attempts of a pass and a question between passes. A command that gets through is followed by the
// settling wait, whose status gives the return value.
int CServerConnection::ResetController(uint8_t controller) {
  m_ResetRefusalShown = false;
  ShowBox(kInitiating, plat::BoxIcon::Information);
  plat::Interaction *ui = context_->interaction;
  if (ui) ui->BeginWaitCursor();
  const int remembered = QuietDualStatus(controller);

  // The common exit for refusals: it shows the code, marks the refusal as shown and closes the
  // wait cursor opened above, so a caller has only to return its result.
  auto fail = [&](int code) {
    char text[160];
    std::snprintf(text, sizeof text, kResetFailed, unsigned(code), RefusalText(code));
    ShowBox(text, plat::BoxIcon::Error);
    m_ResetRefusalShown = true;
    if (ui) ui->EndWaitCursor();
    return code;
  };

  int code = 0;
  for (int pass = 1; pass <= kPasses; ++pass) {
    code = 0;
    for (int attempt = 1; attempt <= kAttemptsPerPass; ++attempt) {
      bool again = false;
      if (m_NewInterface) {
        m_QuietAll = 1;
        const int result = ResetDevice(kResetKindFull);
        // A 1 is taken as a refusal by the firmware, with the code in m_FirmwareStatus. A status
        // of 0x8106 becomes 0x106 under the mask and so matches kBusy.
        if (ReportFirmwareError(result, false) == 1) {
          // New-interface statuses keep bit 15; compare the plain code.
          code = m_FirmwareStatus & 0x7FFF;
          again = code == kBusy;
        } else if (result == -2 && (m_LastServerError == kNotSuperUser || m_LastServerError == kLoginRequired)) {
          return fail(m_LastServerError);
        } else {
          // A result that is neither a firmware refusal nor a missing right goes on to the wait,
          // and the controller status decides.
          code = 0;
        }
      } else {
        const int result = SendQrcCmd(kOpReset, controller, 0, 0, 0, 0, {});
        if (result == -2 && (m_LastServerError == kNotSuperUser || m_LastServerError == kLoginRequired))
          return fail(m_LastServerError);
        // In the old interface a nonzero result is itself the refusal code; anything but busy
        // leaves both loops and ends in fail.
        code = result;
        again = result == kBusy;
      }
      if (!again) break;
      // No pause after the tenth attempt, since the question or the final refusal follows at once.
      if (attempt < kAttemptsPerPass) SleepMs(kRetryMs);
    }
    // Only a busy controller is asked again; any other refusal is final.
    if (code != kBusy) break;
    // The question comes after passes 1 and 2 only. After a third busy pass the code is still
    // kBusy and is reported by fail below.
    if (pass < kPasses) {
      if (AskBox(kBusyRetry, plat::BoxButtons::YesNo, plat::BoxIcon::Question, 1) != plat::IDYES) {
        if (ui) ui->EndWaitCursor();
        return kResetBusyDeclined;
      }
    }
  }
  if (code != 0) return fail(code);

  const int status = WaitForResetToSettle(controller, remembered);
  if (ui) ui->EndWaitCursor();
  // Compared before the switch, so a controller that was in state 1, 4 or 5 before the reset and
  // returns to it counts as a success.
  if (status == remembered) return 0;
  switch (status) {
  case 1:
  case 4:
  case 5: return kResetPartnerFailed;
  case kStateStarting: return kResetNoStartup;
  case kDualStatusUnknown: return kResetStatusUnreadable;
  default: return 0;
  }
}

} // namespace san
