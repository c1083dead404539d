# How test programs become CTest tests, in the Linux and the Windows build alike.
# Included once GoogleTest has been found.

# The status of a test program or script that tested nothing because something it
# needs is missing: CTest reports it as skipped rather than passed.
set(MASKPAIR_SKIPPED_STATUS 77)

# Runs the tests and reports a program whose every test was skipped with that status.
# Programs link it in place of GTest::gtest_main; its main function is taken from the
# archive only by programs without a main of their own, which call runAllTests().
add_library(maskpair_test_main STATIC
  ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/default_test_main.cpp)
target_include_directories(maskpair_test_main PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(maskpair_test_main PRIVATE MASKPAIR_SKIPPED_STATUS=${MASKPAIR_SKIPPED_STATUS})
target_link_libraries(maskpair_test_main PUBLIC GTest::gtest PRIVATE maskpair_warnings)

# One CTest test per case of the program `target`, each in a process of its own, so
# that the cases run side by side. PROPERTIES adds test properties to every case.
function(maskpair_add_test_cases target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE ${MASKPAIR_SKIPPED_STATUS} ${arg_PROPERTIES})
endfunction()

# One CTest test for the whole program `target`: for a table of cases that share
# what the program makes once, or where every start of a program is costly.
function(maskpair_add_test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE ${MASKPAIR_SKIPPED_STATUS}
    ${arg_PROPERTIES})
endfunction()
