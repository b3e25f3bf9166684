# kiv2cl's controller view: the refresh, the device and logical-drive
# tables and the view's window against the real kivserv and kivdrvd on the
# simulated host, and the mends against the scripted fake.
find_package(nlohmann_json 3 REQUIRED)
file(GLOB host_view_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(host_view_tests ${host_view_sources})
target_link_libraries(host_view_tests PRIVATE clientlinktestsupport kivhostclient nlohmann_json::nlohmann_json)
kiv_discover_tests(host_view_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
