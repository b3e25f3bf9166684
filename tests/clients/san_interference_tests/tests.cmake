# rukcl's configuration writes under interference: seeded walks through
# the real program's wizard, pages and File menu against kivserv and
# kivdrvd on the simulated host, with events forwarded by kivevent, a
# second client writing beside it and refusals injected; the promise
# checked after every step (tests/support/write_invariant.h).
file(GLOB san_interference_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(san_interference_tests ${san_interference_sources})
target_link_libraries(san_interference_tests PRIVATE sanviewstestsupport kivevents_testsupport kivinterference)
add_dependencies(san_interference_tests kivsimctl kivevent)
kiv_discover_tests(san_interference_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}" TIMEOUT 600)
