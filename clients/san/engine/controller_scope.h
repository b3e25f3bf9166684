// Makes a controller the engine's current one for a scope and restores the
// previous one when the scope ends.
#pragma once

#include <cstdint>

namespace san {

class CurrentControllerScope {
public:
  CurrentControllerScope(uint8_t &current, uint8_t controller) : current_(current), saved_(current) {
    current_ = controller;
  }
  ~CurrentControllerScope() { current_ = saved_; }
  CurrentControllerScope(const CurrentControllerScope &) = delete;
  CurrentControllerScope &operator=(const CurrentControllerScope &) = delete;

private:
  uint8_t &current_;
  uint8_t saved_;
};

} // namespace san
