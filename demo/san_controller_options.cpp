// rukcl-controller-options <port> <user>: signs on to kivserv on
// 127.0.0.1:<port> (the password comes from KIVSERV_PASSWORD; the
// simulated host's control socket from KIV_SIM_CONTROL), makes the first
// controller of type 109 current as the controller window does, prints
// its parameter block, switches read ahead on as the Basic page of the
// Controller Options sheet does, applies it as the sheet's Apply does (the
// controller resets; its waits step the simulated clock) and prints the
// block again with the bytes that changed.
#include <QApplication>
#include <array>
#include <cstdio>

#include "clients/san/link/connection_port.h"
#include "clients/san/link/controller_param_block.h"
#include "clients/san/link/ctrl_opt_channels.h"
#include "clients/san/link/ctrl_opt_fields.h"
#include "clients/san/link/server_connection.h"
#include "demo/san_demo_link.h"

namespace {

constexpr int kDemoType = 109;

void PrintBlock(const char *title, const std::array<uint8_t, 128> &block, const std::array<uint8_t, 128> *before) {
  std::printf("%s\n", title);
  for (size_t row = 0; row < block.size(); row += 16) {
    std::printf("  %3zu:", row);
    for (size_t i = row; i < row + 16; ++i) {
      const bool changed = before && (*before)[i] != block[i];
      std::printf(changed ? " [%02x]" : " %02x", block[i]);
    }
    std::printf("\n");
  }
}

} // namespace

int main(int argc, char **argv) {
  const char *control = std::getenv("KIV_SIM_CONTROL");
  QApplication qt(argc, argv);
  demo::PrintedBoxes boxes;
  const char *password = demo::SanDemoSetUp(argc, argv, "rukcl-controller-options", boxes);
  if (!password || !control) return 2;
  san::ClientContext &context = san::TheClientContext();
  demo::SteppingClock clock(control);
  context.clock = &clock;
  san::CServerConnection link(context);
  san::ConnectionPort port(link);
  san::ConfigEngine engine(port);
  if (link.Login(argv[2], password, 3) != 0 || link.GetControllerList() != 0) {
    std::printf("%s: sign-on refused\n", argv[2]);
    return 1;
  }
  int controller = -1;
  const int count = link.m_Buffer[8];
  for (int c = 0; c < count && controller < 0; ++c)
    if (link.GetControllerInfoNew(uint8_t(c)) == 0 && link.m_Buffer[109] == kDemoType) controller = c;
  if (controller < 0) controller = 0;
  if (demo::ReloadController(link, engine, uint8_t(controller)) != 0 || !link.m_NewInterface) {
    std::printf("controller %d: not a new-interface controller\n", controller);
    return 1;
  }
  std::printf("controller %d (type %d)\n", controller, kDemoType);

  // The sheet's holders: the edited block and its reference copy.
  san::ControllerParamBlock edited(link), reference(link);
  if (edited.Read() != 0) {
    std::printf("the parameter block could not be read\n");
    return 1;
  }
  edited.changeCount = 0;
  edited.groupChanged = {};
  reference.block = edited.block;
  const std::array<uint8_t, 128> before = edited.block;
  PrintBlock("parameter block before:", before, nullptr);

  san::OptionEditor editor(edited, reference);
  const bool was = editor.Checked(san::OptPage::Basic, 31);
  editor.SetCheck(san::OptPage::Basic, 31, true);
  std::printf("Basic: \"Enable Read Ahead\" %s -> on; Apply %s; reset %s\n", was ? "on" : "off",
              editor.Modified() ? "offered" : "not offered",
              san::ResetNeeded(edited.block, reference.block) ? "needed" : "not needed");
  std::printf("Apply:\n");
  const int result = san::ApplyControllerOptions(link, edited, reference, kDemoType, san::ChannelSettings{});
  std::printf("Apply's result: %d\n", result);

  san::ControllerParamBlock after(link);
  if (after.Read() != 0) {
    std::printf("the parameter block could not be read back\n");
    return 1;
  }
  PrintBlock("parameter block after (changed bytes in brackets):", after.block, &before);
  link.Disconnect();
  return result == 0 && after.block != before ? 0 : 1;
}
