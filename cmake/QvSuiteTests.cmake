# Included by ctest (see qv_suite_tests): one test per suite of QV_TEST_PROGRAM, each run
# as `--gtest_filter=SUITE.*`. Disabled tests stay out, as GoogleTest leaves them out.
# No skip expression: one skipped test would mark its whole suite skipped, failures too.
if(NOT EXISTS "${QV_TEST_PROGRAM}")
  get_filename_component(qv_missing "${QV_TEST_PROGRAM}" NAME)
  add_test("${qv_missing}_NOT_BUILT" "${qv_missing}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${QV_TEST_LIST}" OR NOT "${QV_TEST_LIST}" IS_NEWER_THAN "${QV_TEST_PROGRAM}")
  execute_process(COMMAND "${QV_TEST_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${QV_TEST_DIR}" TIMEOUT 60
    OUTPUT_VARIABLE qv_listing ERROR_VARIABLE qv_errors RESULT_VARIABLE qv_status)
  if(NOT qv_status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${QV_TEST_PROGRAM} failed (${qv_status}):\n"
      "${qv_listing}${qv_errors}")
  endif()
  string(REPLACE "\n" ";" qv_lines "${qv_listing}")
  set(qv_tests "")
  foreach(qv_line IN LISTS qv_lines)
    # A suite's line is its name and a dot, a test's line is indented.
    if(qv_line MATCHES "^([^ ]+)\\.( |$)")
      set(qv_suite "${CMAKE_MATCH_1}")
      string(APPEND qv_tests
        "add_test([==[${qv_suite}]==] [==[${QV_TEST_PROGRAM}]==] [==[--gtest_filter=${qv_suite}.*]==])\n"
        "set_tests_properties([==[${qv_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${QV_TEST_DIR}]==]"
        " ENVIRONMENT [==[ASAN_OPTIONS=detect_leaks=0]==])\n")
    endif()
  endforeach()
  file(WRITE "${QV_TEST_LIST}" "${qv_tests}")
endif()
include("${QV_TEST_LIST}")
