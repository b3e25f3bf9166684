# rukcl's controller window: the reload against the real kivserv and
# kivdrvd on the simulated host, the panes' geometry and the windows
# rendered offscreen.
file(GLOB san_card_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(san_card_tests ${san_card_sources})
target_link_libraries(san_card_tests PRIVATE sanviewstestsupport)
add_dependencies(san_card_tests kivsimctl)
kiv_discover_tests(san_card_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
