// What the SMUX side of the agent needs from its data side: the attribute
// source behind the MIB tables, the controller cache, and the poll thread
// that refreshes the cache and turns controller events into traps.
#pragma once

#include <cstdint>
#include <vector>

#include "agent/attribute_source.h"
#include "agent/settings.h"
#include "agent/smux_pdu.h"

namespace agent {

// Sends traps on the SMUX connection; safe to call from any thread.
class TrapSender {
public:
  virtual ~TrapSender() = default;
  // Sends one Trap PDU with the identity OID as enterprise and time-stamp 0.
  // Returns false, sending nothing, when the agent is not registered at the
  // moment (the trap is lost) or the PDU does not fit or cannot be sent.
  virtual bool smux_trap(int32_t generic, int32_t specific, const std::vector<VarBind> &varbinds) = 0;
};

class AgentServices {
public:
  virtual ~AgentServices() = default;

  virtual AttributeSource &attributes() = 0;

  // Cache start-up, before the first connection to the master. false ends
  // the agent with status 1 (the service prints its own message).
  virtual bool start_cache(const AgentSettings &settings) = 0;

  // Starts the poll thread when none runs; it sends its traps through
  // traps. Called after every completed registration.
  virtual void start_poll(TrapSender &traps) = 0;

  // Stops the poll thread, if one runs, and waits for it to end.
  virtual void stop_poll() = 0;
};

// No controller data: empty tables, no cache, no poll thread.
class EmptyAgentServices : public AgentServices {
public:
  AttributeSource &attributes() override { return source_; }
  bool start_cache(const AgentSettings &) override { return true; }
  void start_poll(TrapSender &) override {}
  void stop_poll() override {}

private:
  EmptyAttributeSource source_;
};

} // namespace agent
