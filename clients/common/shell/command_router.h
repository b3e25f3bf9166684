// One router for a client's commands: the menu items, toolbar buttons and
// accelerators of a command id run its handler while its enabling rule
// holds. Commands register as their windows come; an id without a handler
// is disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace common {

class CommandRouter {
public:
  using Handler = std::function<void()>;
  using Rule = std::function<bool()>;

  // Register: the handler of id and its rule (none: always enabled). A
  // second registration replaces the first.
  void Register(uint32_t id, Handler run, Rule enabled = {}) { commands_[id] = {std::move(run), std::move(enabled)}; }
  bool Has(uint32_t id) const { return commands_.count(id) != 0; }
  // True when id has a handler and its rule holds.
  bool IsEnabled(uint32_t id) const {
    auto it = commands_.find(id);
    return it != commands_.end() && (!it->second.enabled || it->second.enabled());
  }
  // Run: the handler when enabled. True when it ran.
  bool Run(uint32_t id) {
    if (!IsEnabled(id)) return false;
    Handler run = commands_[id].run; // the handler may register again
    run();
    return true;
  }

private:
  struct Command {
    Handler run;
    Rule enabled;
  };
  std::map<uint32_t, Command> commands_;
};

} // namespace common
