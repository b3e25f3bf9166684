// The agent's data side over kivdrvd: the IPC link, the controller cache,
// the attribute layer and the poll thread, behind the seams the SMUX side
// calls (AgentServices).
#pragma once

#include <cstdint>
#include <memory>

#include "agent/agent_services.h"
#include "agent/attribute_layer.h"
#include "agent/controller_cache.h"
#include "agent/driver_link.h"
#include "agent/poll_thread.h"

namespace agent {

class DriverAgentServices : public AgentServices {
public:
  explicit DriverAgentServices(uint32_t enterprise, PollTiming timing = {});
  ~DriverAgentServices() override;

  AttributeSource &attributes() override { return source_; }
  // Sets the fixed software texts and takes the refresh interval.
  bool start_cache(const AgentSettings &settings) override;
  void start_poll(TrapSender &traps) override;
  void stop_poll() override;

  ControllerCache &cache() { return cache_; }
  IpcLink &link() { return link_; }

private:
  uint32_t enterprise_;
  PollTiming timing_;
  ControllerCache cache_;
  IpcLink link_;
  DriverAttributeSource source_;
  std::unique_ptr<PollThread> poll_;
};

} // namespace agent
