// kivagent over the fixture data source, for tests and benchmarks.
#include "agent/agent_main.h"
#include "tests/agent/fixture_source.h"

int main(int argc, char **argv) {
  agent_fixture::FixtureServices services;
  return agent::agent_main(argc, argv, services, KIV_ENTERPRISE_NUMBER);
}
