// rukcl-maintenance <port> <user> <folder>: signs on to kivserv on
// 127.0.0.1:<port> (the password comes from KIVSERV_PASSWORD), makes the
// first new-interface controller current as the controller window does,
// retrieves its oldest unread debug dump into <folder>/dump.rdd with the
// status lines the Retrieve Debug Dump dialog shows, and prints the
// battery's status as the Intelligent BBU dialog reads it.
#include <QApplication>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "clients/san/link/bbu_status.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/link/debug_dump.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/client_app.h"
#include "demo/san_demo_link.h"

namespace {

// The record is parsed only when GetBbuInfo returns 0; after a failure it could still hold the
// zeros it starts with, and those would print as a reading. A battery that is not installed ends
// the report too, so the times and flags appear only for an installed one.
void PrintBattery(san::CServerConnection &link) {
  std::array<uint8_t, san::kBbuStatusSize> record{};
  const int result = link.GetBbuInfo(record);
  if (result != 0) {
    std::printf("battery: the status read failed (%d)\n", result);
    return;
  }
  const san::BbuStatus s = san::ParseBbuStatus(record);
  if (s.type == san::kBbuNotInstalled) {
    std::printf("battery: not installed\n");
    return;
  }
  std::printf("battery: %s, version %u, charge %u%%\n", san::BatteryTypeName(s.type), unsigned(s.version),
              unsigned(s.charge));
  std::printf("  current power %s hours, maximum %s hours, low power alarm at %s hours\n",
              san::FormatBbuTime(s.current_minutes, true).c_str(), san::FormatBbuTime(s.maximum_minutes, true).c_str(),
              san::FormatBbuTime(s.threshold_minutes, true).c_str());
  // The table's order is the printing order. Each bit is tested on its own, so several names can
  // show: with the discharging and low power alarm bits set, the line reads "flags: discharging,
  // low power alarm".
  const std::pair<uint8_t, const char *> flags[] = {
      {san::kBbuNeverReconditioned, "never reconditioned"}, {san::kBbuReconditionNeeded, "reconditioning needed"},
      {san::kBbuReconditioning, "reconditioning"},          {san::kBbuDischarging, "discharging"},
      {san::kBbuFastCharging, "fast charging"},             {san::kBbuLowPowerAlarm, "low power alarm"}};
  std::string shown;
  for (auto [bit, name] : flags)
    if (s.flags & bit) shown += std::string(shown.empty() ? "" : ", ") + name;
  std::printf("  flags: %s\n", shown.empty() ? "none" : shown.c_str());
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... rukcl-maintenance <port> <user> <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[3];
  QApplication qt(argc, argv);
  demo::PrintedBoxes boxes;
  // The folder is already taken from argv[3], so the set-up gets 3, the count for a program with
  // just a port and a user.
  const char *password = demo::SanDemoSetUp(3, argv, "rukcl-maintenance", boxes);
  if (!password) return 2;
  demo::SanDemoApp rukcl(folder);
  san::CServerConnection &link = rukcl.link;
  if (rukcl.SignOn(argv[2], password) != 0) return 1;
  const int controller = rukcl.controller;
  if (demo::ReloadController(link, rukcl.engine, uint8_t(controller)) != 0) {
    std::printf("controller %d did not load\n", controller);
    return 1;
  }
  std::printf("controller %d:\n", controller);

  const std::string file = (folder / "dump.rdd").string();
  // A dump left by an earlier run goes first, so the size printed below cannot come from it. A
  // missing file is no error for remove.
  std::filesystem::remove(file);
  san::DumpRetrieval retrieval;
  // This callback and open_failed hold link and file by reference, so both must outlive Retrieve.
  retrieval.read = [&](uint16_t position, uint8_t blocks, std::array<uint8_t, san::kDumpTransferBytes> &buffer) {
    return san::ReadDumpBlocks(link, position, blocks, buffer);
  };
  retrieval.line = [](const std::string &line) { std::printf("  %s\n", line.c_str()); };
  retrieval.open_failed = [&] { std::printf("  could not open %s\n", file.c_str()); };
  std::printf("retrieving the debug dump into %s\n", file.c_str());
  const bool whole = retrieval.Retrieve(file);
  std::error_code error;
  // The error_code overload does not throw when there is no file; the size is then printed as 0
  // bytes.
  const auto size = std::filesystem::file_size(file, error);
  std::printf("dump file: %s, %llu bytes\n", whole ? "whole" : "not whole", error ? 0ull : (unsigned long long)size);

  // The battery is read even after an incomplete dump; the exit status follows the dump alone.
  PrintBattery(link);
  link.Disconnect();
  return whole ? 0 : 1;
}
