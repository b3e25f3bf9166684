# kiv2cl's maintenance dialogs: Physical Device Options, Clear
# Configuration, the configuration assistant's offer, Scan Devices and the
# logical-drive, status and controller windows from the real frame
# against the real kivserv and kivdrvd on the host client's simulated host,
# the older controllers' and host adapters' dialogs on the scripted peer;
# pictures of each dialog under screens/host/.
find_package(nlohmann_json 3 REQUIRED)
file(GLOB host_maintenance_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(host_maintenance_tests ${host_maintenance_sources})
target_link_libraries(host_maintenance_tests PRIVATE clientlinktestsupport kivhostclient nlohmann_json::nlohmann_json)
gtest_discover_tests(host_maintenance_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "host_maintenance." PROPERTIES ENVIRONMENT "${client_test_env}")
