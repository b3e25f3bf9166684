# rukcl's configuration files: the reader, the report's decoders and the
# enclosure report on byte fixtures, and save and open against the real
# kivserv and kivdrvd on the configuration files' simulated host.
file(GLOB san_files_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(san_files_tests ${san_files_sources})
target_link_libraries(san_files_tests PRIVATE clientlinktestsupport)
kiv_discover_tests(san_files_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
