# rukcl's server link: framing and checks against a scripted fake, and
# sign-on and the wrappers against the real kivserv (run per connection
# by socat, with fixture accounts through nss_wrapper) and kivdrvd on the
# simulated host. The account fixture is kivserv's own tests'.
file(GLOB san_link_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(san_link_tests ${san_link_sources} ${PROJECT_SOURCE_DIR}/tests/server/accounts.cpp)
target_link_libraries(san_link_tests PRIVATE clienttestsupport crypt)

# kivserv is started with the password-database wrapper preloaded; in a
# sanitizer build the sanitizer runtime has to come first.
find_library(KIV_NSS_WRAPPER_LIB nss_wrapper PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
set(san_link_sanitizer_runtime "")
if(KIV_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE san_link_sanitizer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
target_compile_definitions(san_link_tests PRIVATE
  KIV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  KIV_NSS_WRAPPER_LIB="${KIV_NSS_WRAPPER_LIB}"
  KIV_SANITIZER_RUNTIME="${san_link_sanitizer_runtime}")
foreach(program kivserv kivdrvd)
  if(TARGET ${program})
    add_dependencies(san_link_tests ${program})
  endif()
endforeach()
gtest_discover_tests(san_link_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${client_test_env}")
