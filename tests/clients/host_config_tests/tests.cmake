# kiv2cl's configuration engine: the planning tables and the capacity
# arithmetic on their own, the images and byte blocks against golden bytes,
# reads, writes and probes against the scripted fake kivserv, and the
# survey against the real kivserv and kivdrvd on the host client's
# simulated host (etc/scenarios/host-client.json).
find_package(nlohmann_json 3 REQUIRED)
file(GLOB host_config_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(host_config_tests ${host_config_sources})
target_link_libraries(host_config_tests PRIVATE clientlinktestsupport kivhostclient nlohmann_json::nlohmann_json)
kiv_discover_tests(host_config_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
