# kiv2cl's drawn windows and small dialogs: the item pictures as tables,
# the transport information dialog, the patrol read and PFA dialogs, the
# Target ID view, the controller view's drawing and mouse, and the logical
# drives' initialisation and its status window, against the
# real kivserv and kivdrvd on the host client's simulated host; pictures of
# each window under screens/host/.
find_package(nlohmann_json 3 REQUIRED)
file(GLOB host_windows_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(host_windows_tests ${host_windows_sources})
target_link_libraries(host_windows_tests PRIVATE clientlinktestsupport kivhostclient nlohmann_json::nlohmann_json)
kiv_discover_tests(host_windows_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
