// kiv2cl's alert dispatch: the alerts an event's effective alarms word
// names (bit 5 sound, 0 pager, 2 e-mail, 1 fax, 4 launched programs), on
// the thread that handles the event.
#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "clients/common/events/alert_mail.h"
#include "clients/common/events/comm_channel.h"
#include "clients/common/events/pager_page.h"
#include "clients/host/events/alert_senders.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/alarm_sound.h"
#include "clients/host/files/brand.h"
#include "clients/host/engine/client_messages.h"
#include "clients/platform/window_messages.h"

namespace host {
namespace {

constexpr uint32_t kPagerBit = 1u << 0, kFaxBit = 1u << 1, kEmailBit = 1u << 2, kLaunchBit = 1u << 4,
                   kSoundBit = 1u << 5;

// A box nobody waits for: queued to the user-interface thread.
void PostNotice(plat::Interaction *ui, const std::string &text) {
  if (!ui) return;
  plat::BoxRequest box;
  box.text = text;
  box.icon = plat::BoxIcon::Warning;
  // The queued call runs after this function has returned, so it holds its own copy of the box; ui
  // is a plain pointer and has to outlive it. Without a Qt application there is no queue, and the
  // box is shown at once.
  if (QCoreApplication *qt = QCoreApplication::instance())
    QMetaObject::invokeMethod(qt, [ui, box] { ui->ShowBox(box); }, Qt::QueuedConnection);
  else
    ui->ShowBox(box);
}

std::string PageText(bool text_pager, char letter, uint32_t user_event_id, const std::string &source,
                     const std::string &description) {
  // A numeric pager gets the bare number. For letter W and id 42 that is "42", while a text pager
  // gets "W0042" followed by source and description.
  if (!text_pager) return std::to_string(int(user_event_id));
  char code[32];
  std::snprintf(code, sizeof code, "%c%04d", letter, int(user_event_id));
  return std::string(code) + " " + source + " " + description;
}

} // namespace

std::mutex &CClientApp::SerialLock() {
  // One lock for the whole process, created on the first call, because the serial port is shared
  // by everything that pages.
  static std::mutex lock;
  return lock;
}

std::string CClientApp::GetAlertLevelName(char severity_letter) const {
  return common::SeverityLevelText(GetBrandValues().alert_prefix, severity_letter);
}

bool CClientApp::SendPager(const CPagerRecipient &recipient, const std::string &text) {
  return common::SendPagerMessage(recipient, text);
}

void CClientApp::LaunchApplication(const CLaunchAppEntry &entry, size_t slot) {
  if (slot >= m_LaunchSlots.size()) return;
  // Any result but kNotStarted ends here without a message. The box below is shown directly from
  // the calling thread, unlike PostNotice's.
  if (m_LaunchSlots[slot].Launch(entry, m_BridgeOpen) != common::LaunchSlot::kNotStarted) return;
  if (!m_Interaction) return;
  plat::BoxRequest box;
  box.text = entry.command_line + " cann't be started.";
  box.icon = plat::BoxIcon::Error;
  m_Interaction->ShowBox(box);
}

void CClientApp::DispatchAlerts(uint32_t alarms, uint32_t user_event_id, char letter, const std::string &server,
                                const std::string &source, const std::string &description) {
  if (alarms & kSoundBit) {
    // The event is raised before the message is posted, so it is already recorded when the dialog
    // is asked for.
    TheAlarm().Raise({int(user_event_id), server, source, description});
    if (m_GlobalStatus) plat::PostWindowMessage(m_GlobalStatus->MessageTarget(), WM_SHOW_ALARM_DIALOG);
  }
  plat::ScopedWaitCursor cursor(m_Interaction);
  // A local copy, so one run works with the same settings from start to end.
  const AlertSettings alerts = Alerts();

  if (alarms & kPagerBit) {
    // Held from opening the port to closing it, so no other user of the lock can come between two
    // pages. If the port does not open, the pages are skipped and the other kinds still go out.
    std::lock_guard<std::mutex> hold(SerialLock());
    if (common::OpenCommPort() == 1) {
      const std::string text = PageText(alerts.text_pager != 0, letter, user_event_id, source, description);
      for (const CPagerRecipient &pager : alerts.pagers) {
        if (m_Closing) {
          // The port has no guard object, so this early return has to close it by hand; the lock
          // releases itself.
          common::CloseCommPort();
          return;
        }
        SendPager(pager, text);
      }
      common::CloseCommPort();
    }
  }

  char code[32];
  // Pads with spaces where the pager text pads with zeros: W and 42 give "W  42".
  std::snprintf(code, sizeof code, "%c%4d", letter, int(user_event_id));
  const std::string alert_text =
      std::string(code) + " " + server + " " + source + " " + description + "\n\n" + GetBrandValues().product_title;

  if (alarms & kEmailBit) {
    for (const CEmailRecipient &mail : alerts.emails) {
      if (mail.recipient.empty() || !mail.enabled) continue;
      SendAlertMail(mail.recipient, mail.subject.c_str(), alert_text, 0, alerts.email_user_script);
      if (m_Closing) return;
    }
  }

  if (alarms & kFaxBit) {
    for (const CFaxRecipient &fax : alerts.faxes) {
      if (fax.number.empty() || !fax.enabled) continue;
      const int result = SendAlertFax(fax.number, fax.header, GetAlertLevelName(letter), alert_text, fax.software,
                                      alerts.fax_directory, alerts.fax_user_script);
      // Without a fax user script nothing here can send a fax, and a script
      // may fail to run: say so once per number and run.
      if (result != 0) {
        std::lock_guard<std::mutex> hold(m_FaxNoticeLock);
        // The insert reports true only the first time a number enters the set, which limits the
        // notice to one for each number; the lock guards the set.
        if (m_FaxNoticed.insert(fax.number).second)
          PostNotice(m_Interaction, "Fax alert not sent to " + fax.number +
                                        (alerts.fax_user_script.empty()
                                             ? ": faxes need a fax user script (FAXUSERSCRIPT) on this system."
                                             : ": the fax user script (FAXUSERSCRIPT) could not be run."));
      }
      if (m_Closing) return;
    }
  }

  if (alarms & kLaunchBit) {
    // The slot is the entry's place in the list, with skipped entries counted: if the second of
    // three is disabled, the others use slots 0 and 2. Entries from kLaunchSlots on are not
    // started.
    for (size_t i = 0; i < alerts.launch_apps.size() && i < kLaunchSlots; ++i) {
      const CLaunchAppEntry &entry = alerts.launch_apps[i];
      if (entry.command_line.empty() || !entry.enabled) continue;
      if (m_Closing) return;
      LaunchApplication(entry, i);
    }
  }
}

} // namespace host
