// One configuration read for an operation that loads several groups: the
// editor's reload builds every group from the read it starts with, and a
// plan over the existing groups loads each from one read. Scopes nest; the
// outermost one ends the sharing.
#pragma once

#include "clients/host/engine/config_engine.h"

namespace host {

class ConfigEngine::SharedRead {
public:
  explicit SharedRead(ConfigEngine &engine) : engine_(engine) {
    if (engine_.shared_read_.depth++ == 0) engine_.shared_read_.done = false;
  }
  ~SharedRead() {
    if (--engine_.shared_read_.depth > 0) return;
    engine_.shared_read_.done = false;
    engine_.shared_read_.image.clear();
  }
  SharedRead(const SharedRead &) = delete;
  SharedRead &operator=(const SharedRead &) = delete;

private:
  ConfigEngine &engine_;
};

} // namespace host
