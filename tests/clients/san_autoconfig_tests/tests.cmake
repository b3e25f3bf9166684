# rukcl's offline configuration sources: the automatic configuration's
# rule language, rules file and planner on fixture disks, and the older
# configuration text file; the plan committed and the older file opened
# against the real kivserv and kivdrvd on the simulated host.
file(GLOB san_autoconfig_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(san_autoconfig_tests ${san_autoconfig_sources})
target_link_libraries(san_autoconfig_tests PRIVATE clientlinktestsupport)
kiv_discover_tests(san_autoconfig_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
