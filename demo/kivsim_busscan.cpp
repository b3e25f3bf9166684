// Demo helper: runs the storage platform layer's bus scan on a scenario of
// the simulated host, in this process, prints the raw controller table,
// then runs a command (kivsimctl) while the host's control socket serves.
//   kivsim-busscan <scenario> <control socket> <command...>
#include "platform/bus_scan.h"
#include "platform/host_devices.h"
#include "platform/raw_tables.h"
#include "platform/trace.h"
#include "sim/json_reader.h"
#include "sim/simulation.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: kivsim-busscan <scenario> <control socket> <command...>\n");
    return 2;
  }
  try {
    sim::SimulationOptions options;
    options.controlPath = argv[2];
    sim::Simulation simulation(argv[1], options);
    simulation.startControl();
    host::setHostDevices(&simulation.host());
    KelTraceClassesClear(1);
    psBusScan(PS_SCAN_INTERNAL | PS_SCAN_EXTERNAL | PS_SCAN_JBOD, 0);
    std::printf("%u raw controllers (%u internal, %u external, %u JBOD):\n", numRawControllers.load(),
                numTolvaControllers.load(), numUlmarControllers.load(), numJBODEnclosures.load());
    for (uint32_t i = 0; i < numRawControllers; ++i)
      std::printf("  %u: %-14s %-34s slot %3d partner %3d host %d channel %d target %d\n", i, ctlrHandle[i].name,
                  psTransferPathName(ctlrHandle[i].transferPath), Controllers[i].slot, Controllers[i].partner,
                  Controllers[i].host, Controllers[i].channel, Controllers[i].target);
    std::fflush(stdout);
    std::string command;
    for (int i = 3; i < argc; ++i) command += std::string(i > 3 ? " '" : "'") + argv[i] + "'";
    int status = std::system(command.c_str());
    host::setHostDevices(nullptr);
    return status == 0 ? 0 : 1;
  } catch (const sim::ScenarioError &e) {
    std::fprintf(stderr, "kivsim-busscan: %s\n", e.what());
    return 3;
  }
}
