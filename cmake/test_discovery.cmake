# kiv_discover_tests(<program> [gtest_discover_tests options...])
# Lists a GoogleTest program's tests for CTest with the program's name as
# their prefix ("san_engine." for san_engine_tests), so that
# `ctest -R san_engine` reruns exactly that program's tests.
#
# Where the caller's scope names font sets in kiv_font_sets and the program
# is one of kiv_font_set_programs (the client tests with windows:
# tests/clients/support/fonts/<set>.conf), its tests are listed once more
# for each set, run with "--font-set=<set>" and named "<test>@<set>".
function(kiv_discover_tests program)
  string(REGEX REPLACE "_tests$" "" prefix "${program}")
  gtest_discover_tests(${program} TEST_PREFIX "${prefix}." ${ARGN})
  if(NOT program IN_LIST kiv_font_set_programs)
    return()
  endif()
  foreach(set IN LISTS kiv_font_sets)
    gtest_discover_tests(${program} TEST_PREFIX "${prefix}." TEST_SUFFIX "@${set}" TEST_LIST "${program}_${set}_TESTS"
                         EXTRA_ARGS "--font-set=${set}" ${ARGN})
  endforeach()
endfunction()
