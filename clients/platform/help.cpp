#include "clients/platform/help.h"

#include "clients/platform/process.h"

namespace plat {

std::optional<uint32_t> HelpTopicFor(const HelpRequest &request) {
  switch (request.command) {
  case HELP_CONTEXT: return uint32_t(request.data);
  case HELP_FINDER: return 0u;
  case HELP_CONTEXTMENU:
  case HELP_WM_HELP: {
    if (request.control_id == 0 || request.data == 0) return std::nullopt;
    // The pair list ends at a control id of 0.
    for (auto *pair = reinterpret_cast<const uint32_t *>(request.data); pair[0] != 0; pair += 2) {
      if (pair[0] == request.control_id) {
        if (pair[1] == 0) return std::nullopt;
        return pair[1];
      }
    }
    return std::nullopt;
  }
  }
  return std::nullopt;
}

std::optional<std::string> HelpRouter::PagePath(uint32_t topic) const {
  const char *page = launcher::find_help_page(table_, topic);
  if (!page) return std::nullopt;
  return install_dir_ + "/html/" + page;
}

int HelpRouter::Show(const HelpRequest &request) {
  if (bridge_) {
    bridge_(request);
    return 0;
  }
  auto topic = HelpTopicFor(request);
  if (!topic) return 0;
  // A topic the table does not know opens the contents page.
  auto page = PagePath(*topic);
  if (!page) page = PagePath(0);
  if (!page) return 0;
  StartDetachedProgram({"xdg-open", *page});
  return 0;
}

} // namespace plat
