// Help topics, standing in for WinHelp.
//
// Every window's help goes through one HelpRouter. With the launcher bridge
// active the request goes to the bridge hook unchanged; without it the
// router finds the topic id, maps it through the client's topic table (the
// same table the launcher compiles in, launcher/help_topics.h) and hands
// the page to "xdg-open" (no shell): a control's topic opens its window's
// page at the control's section. Pages an administrator put in
// "<install>/html/" come first, else the client's installed pages.
//
// A page that cannot be found, a viewer that cannot start and a viewer
// that ends with a failure are told in a box through the interaction
// interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "launcher/help_topics.h"

class QObject;

namespace plat {

class Interaction;

// WinHelp commands the clients use.
constexpr uint32_t HELP_CONTEXT = 0x0001;
constexpr uint32_t HELP_CONTEXTMENU = 0x000A;
constexpr uint32_t HELP_FINDER = 0x000B;
constexpr uint32_t HELP_WM_HELP = 0x000C;

// What a bridge hook returns when the launcher could not show the page.
inline constexpr int kHelpPageRefused = -1;

// The program that shows help pages (it hands them to the desktop's
// browser, or to $BROWSER).
inline constexpr const char *kHelpViewer = "xdg-open";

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

// The box for a viewer that ended with exit code (xdg-open's codes: 1 bad
// command line, 2 no such file, 3 no program to show it, 4 that program
// failed) while showing target.
std::string HelpViewerFailureText(const std::string &target, int exit_code);

class HelpRouter {
public:
  // table: the client's topic table, ending with its end row;
  // install_dir: the client's install directory; installed_pages: the
  // folder its pages were installed in ("" for none).
  HelpRouter(std::span<const launcher::HelpTopic> table, std::string install_dir, std::string installed_pages = {});
  ~HelpRouter();
  HelpRouter(HelpRouter &&) noexcept;
  HelpRouter &operator=(HelpRouter &&) noexcept;

  // While set, requests go to hook as HELP_CONTEXT with the topic TopicOf
  // finds (the launcher bridge, which opens the contents page for a topic
  // it does not know). The hook returns kHelpPageRefused when the page
  // could not be shown (the launcher has no such page), which is told in
  // a box; any other value shows nothing.
  void SetBridge(std::function<int(const HelpRequest &)> hook) { bridge_ = std::move(hook); }
  // Where the failure boxes go; none: they are not shown.
  void SetInteraction(Interaction *ui) { *ui_ = ui; }

  // The page of a topic under "<install>/html/" as the table names it
  // (a control's with its "#anchor"), or none when the table lacks it.
  std::optional<std::string> PagePath(uint32_t topic) const;
  // What the viewer is given for a topic: its page in "<install>/html/"
  // when that file exists, else in the installed pages (a path, or a file
  // URL with the anchor); none when the table lacks the topic or neither
  // file exists.
  std::optional<std::string> ViewerTarget(uint32_t topic) const;

  // The topic a request asks for: HelpTopicFor's, else for F1
  // (HELP_WM_HELP) on a control its pair list does not list (or on none)
  // the window's own topic, the row of the page its listed controls'
  // topics name (launcher::find_window_topic), else the contents (0).
  // None for a context menu request on a control its list does not name.
  std::optional<uint32_t> TopicOf(const HelpRequest &request) const;

  // DoWinHelp: the topic TopicOf finds goes to the bridge when set, else
  // its page is opened (the contents page, topic 0, for a topic the table
  // lacks). Returns 0 (a page not found is told in a box, from the bridge
  // too).
  int Show(const HelpRequest &request);

private:
  void StartViewer(const std::string &target);
  // The page file of topic, or of the contents for a topic the table lacks.
  std::string PageFileOf(uint32_t topic) const;

  std::span<const launcher::HelpTopic> table_;
  std::string install_dir_;
  std::string installed_pages_;
  std::function<int(const HelpRequest &)> bridge_;
  // Shared with the running viewers, which tell their failures there.
  std::shared_ptr<Interaction *> ui_;
  // Parent of the running viewers; they end with the router.
  std::unique_ptr<QObject> viewers_;
};

} // namespace plat
