# kiv2cl's server link: framing, checks and frames against the scripted
# fake, and sign-on, requests and controller commands against the real
# kivserv and kivdrvd on the host client's simulated host (etc/scenarios/host-client.json).
find_package(nlohmann_json 3 REQUIRED)
file(GLOB host_link_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(host_link_tests ${host_link_sources})
target_link_libraries(host_link_tests PRIVATE clientlinktestsupport kivhostclient nlohmann_json::nlohmann_json)
kiv_discover_tests(host_link_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
