// Help topics, standing in for WinHelp.
//
// Every window's help goes through one HelpRouter. With the launcher bridge
// active the request goes to the bridge hook unchanged; without it the
// router finds the topic id, maps it through the client's topic table (the
// same table the launcher compiles in, launcher/help_topics.h) and opens
// "<install>/html/<page>" with xdg-open (no shell).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "launcher/help_topics.h"

namespace plat {

// WinHelp commands the clients use.
constexpr uint32_t HELP_CONTEXT = 0x0001;
constexpr uint32_t HELP_CONTEXTMENU = 0x000A;
constexpr uint32_t HELP_FINDER = 0x000B;
constexpr uint32_t HELP_WM_HELP = 0x000C;

// One help request as a window makes it: the control that asked (0 for
// none), the WinHelp command and its data (the topic id for HELP_CONTEXT,
// a list of (control id, topic id) pairs ending in control id 0 for
// HELP_WM_HELP and HELP_CONTEXTMENU).
struct HelpRequest {
  uint32_t control_id = 0;
  uint32_t command = 0;
  uintptr_t data = 0;
};

// The topic a request names, or none (see HelpRequest; HELP_FINDER gives 0).
std::optional<uint32_t> HelpTopicFor(const HelpRequest &request);

class HelpRouter {
public:
  // table: the client's topic table, ending with its end row.
  HelpRouter(std::span<const launcher::HelpTopic> table, std::string install_dir)
      : table_(table), install_dir_(std::move(install_dir)) {}

  // While set, requests go to hook unchanged (the launcher bridge).
  void SetBridge(std::function<int(const HelpRequest &)> hook) { bridge_ = std::move(hook); }

  // The page path of a topic, or none when the table lacks it.
  std::optional<std::string> PagePath(uint32_t topic) const;

  // DoWinHelp: the bridge when set, else opens the topic's page (the
  // contents page, topic 0, for a topic without a page). Returns 0
  // (failures are not reported, as with the bridge).
  int Show(const HelpRequest &request);

private:
  std::span<const launcher::HelpTopic> table_;
  std::string install_dir_;
  std::function<int(const HelpRequest &)> bridge_;
};

} // namespace plat
