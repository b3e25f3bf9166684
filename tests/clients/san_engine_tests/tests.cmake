# rukcl's configuration engine on its own: no Qt, a table-driven fake
# controller port and fixture controllers.
file(GLOB san_engine_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(san_engine_tests ${san_engine_sources})
target_link_libraries(san_engine_tests PRIVATE kivsanengine kivtestsupport GTest::gtest_main)
kiv_discover_tests(san_engine_tests DISCOVERY_TIMEOUT 60)
