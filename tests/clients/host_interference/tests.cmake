# kiv2cl's configuration paths under interference: seeded walks of the
# wizard, the manual pages, Clear, Save and Open driven through the started
# frame against kivserv and kivdrvd on the simulated host, with events
# forwarded by kivevent, rescans, another client's changes and injected
# refusals between the steps; the controller is read back after each write.
find_package(nlohmann_json 3 REQUIRED)
file(GLOB host_interference_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(host_interference_tests ${host_interference_sources})
target_link_libraries(host_interference_tests PRIVATE clientlinktestsupport kivhostclient kivinterference
                      kivevents_testsupport nlohmann_json::nlohmann_json)
kiv_discover_tests(host_interference_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}" TIMEOUT 300)
add_dependencies(host_interference_tests kivevent)
