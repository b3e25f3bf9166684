// The engine controller for the length of one operation: operations that
// take a controller number address it and put the previous one back.
#pragma once

#include <cstdint>

#include "clients/host/engine/config_engine.h"

namespace host {

class ConfigEngine::ControllerScope {
public:
  ControllerScope(ConfigEngine &engine, uint8_t controller)
      : engine_(engine), saved_(engine.engine_controller_) {
    engine.engine_controller_ = controller;
  }
  ~ControllerScope() { engine_.engine_controller_ = saved_; }
  ControllerScope(const ControllerScope &) = delete;
  ControllerScope &operator=(const ControllerScope &) = delete;

private:
  ConfigEngine &engine_;
  uint8_t saved_;
};

} // namespace host
