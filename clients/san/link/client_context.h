// What the server link needs of the application object: the data port,
// the current server and controller, the Global Status entry of the
// current server, the controller window, the interaction interface, the
// launcher bridge flag, the edition's alert prefix, the capture ring lock
// and the clock; and what the configuration files show and ask of the
// shell: names, the edition's title and version, the busy flag, the
// controller window's refresh and the typed "YES" warning. The
// application fills it; tests make their own.
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "clients/platform/clock.h"
#include "clients/platform/interaction.h"

namespace san {

class ConfigEngine;

struct ClientContext {
  // DATA_PORT: kivserv's port (host byte order).
  uint16_t data_port = 157;
  // The current server's IPv4 address (network byte order), as the Global
  // Status list gives it.
  uint32_t current_server_address = 0;
  // The current controller: where commands without a controller of their
  // own go. The capture worker reads it too.
  std::atomic<uint8_t> current_controller{0};
  // Marks the current server's Global Status entry offline (probe state 2)
  // and clears its description text.
  std::function<void()> mark_current_server_offline;
  // The controller window while it is open; it takes WM_CLOSE.
  QPointer<QObject> controller_window;
  // Message boxes and the wait cursor; none: nothing is shown.
  plat::Interaction *interaction = nullptr;
  // The bridge flag: set at start-up when the launcher bridge opened; help
  // and alert programs then go through the launcher. It does not change
  // after start-up.
  std::atomic<bool> bridge_open{false};
  // The edition's alert prefix (brand row 0): mail subjects and severity
  // texts start with it.
  std::string alert_prefix = "Ruk Alert! ";
  // CaptureRingLock: the performance capture's worker and the capture
  // file's window loads change the entry ring only while they hold it.
  std::mutex capture_ring_lock;
  // Opens the configuration wizard on an older configuration file
  // (WizardMode 4) with the file's 64 controller parameter bytes and the
  // controller's and the kept stripe size in KB; none: nothing opens.
  std::function<void(int wizard_mode, const std::array<uint8_t, 64> &parameters, uint32_t controller_stripe_kb,
                     uint32_t saved_stripe_kb)>
      open_configuration_wizard;
  // The configuration file Open Configuration read last (its path).
  std::string opened_configuration_file;
  // What the capture worker waits with.
  plat::Clock *clock = &plat::DefaultClock();
  // The client's private data folder (plat::ClientDataFolder's, mode
  // 0700): a capture without a name of its own records into its temporary
  // file there. Empty: no folder, and such a capture is refused.
  std::string data_folder;
  // The configuration engine the application owns; none before it exists.
  ConfigEngine *engine = nullptr;

  // The current controller's entry of the main frame's controller list
  // (display name, controller type code), the current server's name and
  // the signed-on user.
  std::string controller_name;
  int controller_type = 0;
  std::string server_name;
  std::string user_name;
  // The edition's product title and the program's version text.
  std::string brand_title = "Zudavidu Manager Client";
  std::string product_version;
  // m_bBusy: a configuration edit is open (the application's m_bBusy).
  uint32_t busy = 0;
  // Redraws the controller window from the controller (RefreshAll); none
  // while no window is open.
  std::function<void()> refresh_controller_window;
  // BeginConfigurationSession: the configuration engine starts on the
  // current controller (Open Configuration reads and writes for it,
  // whatever controller a session worked on before). None: the engine
  // stays as it is.
  std::function<void()> start_configuration_session;
  // ConfirmDataDestructive: the warning in which the user types "YES";
  // true when confirmed. None: nothing destructive is confirmed.
  std::function<bool()> confirm_data_destructive;
};

// The application's context, which connections use unless given another.
ClientContext &TheClientContext();

} // namespace san
