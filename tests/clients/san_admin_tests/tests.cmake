# rukcl's administration windows: their decisions on fixtures, and the
# dialogs against the real kivserv and kivdrvd on the simulated host, with
# the pictures of their windows under screens/san/.
file(GLOB san_admin_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
if(san_admin_sources)
  add_executable(san_admin_tests ${san_admin_sources})
  # The program's frame over a server stack (the views' fixture).
  target_link_libraries(san_admin_tests PRIVATE sanviewstestsupport)
  add_dependencies(san_admin_tests kivsimctl)
  kiv_discover_tests(san_admin_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
endif()
