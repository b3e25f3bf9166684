# kiv2cl's menu commands: the rule table over state snapshots, Open, Save
# and Clear Configuration against the real kivserv and kivdrvd on the host
# client's simulated host, the battery command on the scripted peer, the
# path console with an argument recorder, and the frame's menus.
find_package(nlohmann_json 3 REQUIRED)
file(GLOB host_menu_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(host_menu_tests ${host_menu_sources})
target_link_libraries(host_menu_tests PRIVATE clientlinktestsupport kivhostclient nlohmann_json::nlohmann_json)
kiv_discover_tests(host_menu_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
