# kiv2cl's configuration wizard: its modes, answers and proposal as plain
# tables, and the sheet in the started frame against the real kivserv and
# kivdrvd on the simulated host, from the menu command to the controller,
# with the controller's events forwarded by the real kivevent.
find_package(nlohmann_json 3 REQUIRED)
file(GLOB host_wizard_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(host_wizard_tests ${host_wizard_sources})
target_link_libraries(host_wizard_tests PRIVATE clientlinktestsupport kivhostclient kivevents_testsupport
  nlohmann_json::nlohmann_json)
add_dependencies(host_wizard_tests kivevent)
kiv_discover_tests(host_wizard_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
