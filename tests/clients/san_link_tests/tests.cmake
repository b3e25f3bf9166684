# rukcl's server link: framing and checks against a scripted fake, and
# sign-on and the wrappers against the real kivserv and kivdrvd on the
# simulated host (tests/clients/support/).
file(GLOB san_link_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(san_link_tests ${san_link_sources})
target_link_libraries(san_link_tests PRIVATE clientlinktestsupport)
kiv_discover_tests(san_link_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
