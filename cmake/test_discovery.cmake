# kiv_discover_tests(<program> [gtest_discover_tests options...])
# Lists a GoogleTest program's tests for CTest with the program's name as
# their prefix ("san_engine." for san_engine_tests), so that
# `ctest -R san_engine` reruns exactly that program's tests.
function(kiv_discover_tests program)
  string(REGEX REPLACE "_tests$" "" prefix "${program}")
  gtest_discover_tests(${program} TEST_PREFIX "${prefix}." ${ARGN})
endfunction()
