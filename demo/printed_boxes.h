// The demo programs' interaction: every box a client would show is printed
// and answered OK; no wait cursor, no file choices.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "clients/platform/interaction.h"

namespace demo {

class PrintedBoxes : public plat::Interaction {
public:
  int ShowBox(const plat::BoxRequest &request) override {
    std::printf("  [box] %s\n", request.text.c_str());
    return plat::IDOK;
  }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  std::optional<std::string> ChooseFile(const plat::FileChoice &) override { return std::nullopt; }
};

} // namespace demo
