/*
 * Ties the cache, link and poll thread together. start_cache must run before start_poll, which
 * does nothing until the poll thread object exists.
 */
#include "agent/driver_services.h"

namespace agent {

DriverAgentServices::DriverAgentServices(uint32_t enterprise, PollTiming timing)
    : enterprise_(enterprise), timing_(timing), link_([this] { cache_.clear(); }), source_(link_, cache_) {}

DriverAgentServices::~DriverAgentServices() {
  // The poll thread can open the link, so it has to stop before the close.
  stop_poll();
  link_.close();
}

bool DriverAgentServices::start_cache(const AgentSettings &settings) {
  cache_.start();
  poll_ = std::make_unique<PollThread>(link_, cache_, enterprise_, settings.refresh_seconds, timing_);
  return true;
}

void DriverAgentServices::start_poll(TrapSender &traps) {
  if (poll_) poll_->start(traps);
}

void DriverAgentServices::stop_poll() {
  if (poll_) poll_->stop();
}

} // namespace agent
