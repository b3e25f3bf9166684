# rukcl's configuration wizard: its decisions on fixtures, and the sheet,
# its pages and the commit against the real kivserv and kivdrvd on the
# simulated host, with the pictures of its windows under screens/san/.
file(GLOB san_wizard_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(san_wizard_tests ${san_wizard_sources})
# The program's frame over a server stack (the views' fixture).
target_link_libraries(san_wizard_tests PRIVATE sanviewstestsupport)
add_dependencies(san_wizard_tests kivsimctl)
kiv_discover_tests(san_wizard_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
