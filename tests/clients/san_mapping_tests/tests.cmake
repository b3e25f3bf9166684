# rukcl's SAN mapping pages: the mapping, host-list and Edit Hosts models
# on fixtures, and the pages with host discovery against the real kivserv
# and kivdrvd on the simulated host, with the pictures of their windows.
file(GLOB san_mapping_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(san_mapping_tests ${san_mapping_sources})
# The program's frame over a server stack (the views' fixture).
target_sources(san_mapping_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../san_views_tests/views_fixture.cpp)
target_link_libraries(san_mapping_tests PRIVATE clientlinktestsupport)
add_dependencies(san_mapping_tests kivsimctl)
kiv_discover_tests(san_mapping_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
