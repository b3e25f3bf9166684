# kiv2cl's maintenance dialogs: Physical Device Options, Clear
# Configuration, the configuration assistant's offer, Scan Devices and the
# logical-drive, status and controller windows from the real frame
# against the real kivserv and kivdrvd on the host client's simulated host,
# the older controllers' and host adapters' dialogs on the scripted peer
# (the adapters' routes from the frame over levels.json's adapters),
# the Error Table's notices from events kivevent forwards;
# pictures of each dialog under screens/host/.
find_package(nlohmann_json 3 REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Test)
file(GLOB host_maintenance_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(host_maintenance_tests ${host_maintenance_sources})
target_link_libraries(host_maintenance_tests PRIVATE clientlinktestsupport kivhostclient kivevents_testsupport
  nlohmann_json::nlohmann_json Qt6::Test)
# Events reach the frame through the real kivevent.
add_dependencies(host_maintenance_tests kivevent)
kiv_discover_tests(host_maintenance_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
