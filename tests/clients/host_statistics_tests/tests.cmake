# kiv2cl's Statistics View: the item records, the trace decoder and
# timeline, the history file and its replay, the trace fetch against the
# scripted fake and the real kivserv and kivdrvd, and the sheet in the
# real frame.
file(GLOB host_statistics_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(host_statistics_tests ${host_statistics_sources})
target_link_libraries(host_statistics_tests PRIVATE clientlinktestsupport kivhostclient)
kiv_discover_tests(host_statistics_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "${client_test_env}" ENVIRONMENT_MODIFICATION "TZ=set:UTC")
