# Shared settings for every target of the project.

function(qv_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wimplicit-fallthrough -Wcast-qual -Wformat=2 -Wundef
    # designated initialisers that leave members at their defaults are the point of them
    -Wno-missing-field-initializers)
  if(QV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(qv_sanitize target)
  if(QV_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A sanitized program built position-independent carries millions of relative relocations
# (the sanitizer's records of every global), which the loader writes at each start: about
# 0.3 s of every test process and every conversion child. At a fixed address it has none.
function(qv_fixed_address target)
  if(QV_SANITIZE)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# The programs' relative relocations packed (about 63,000 a program, 1.5 MB as plain
# records, 20 KB packed): at each start the loader reads a few pages instead of 370, which
# stay resident besides. The mold at hand writes such a program without the version note
# glibc asks for, so these programs are linked with ld.
include(CheckLinkerFlag)
set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=bfd)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" QV_PACKED_RELOCATIONS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
function(qv_packed_relocations target)
  if(QV_PACKED_RELOCATIONS AND NOT QV_SANITIZE)
    target_link_options(${target} PRIVATE -fuse-ld=bfd LINKER:-z,pack-relative-relocs)
  endif()
endfunction()

# qv_soname(OUT LIBRARY): the name a program records for the shared library the build
# found at LIBRARY (libgif.so.7 for /usr/lib/libgif.so), which the runtime package alone
# provides; for the libraries loaded when first needed.
function(qv_soname out library)
  get_filename_component(real "${library}" REALPATH)
  get_filename_component(real_name "${real}" NAME)
  string(REGEX MATCH "^lib[A-Za-z0-9_+-]+\\.so\\.[0-9]+" soname "${real_name}")
  if(NOT soname)
    message(FATAL_ERROR "Can't tell the shared library name of ${library} from ${real}")
  endif()
  set(${out} "${soname}" PARENT_SCOPE)
endfunction()

# A sanitized program carries the suppressions of cmake/lsan.supp in LeakSanitizer's
# start-up hook, so a plain run reports only leaks of our own.
function(qv_leak_suppressions target)
  if(QV_SANITIZE)
    set(list ${PROJECT_SOURCE_DIR}/cmake/lsan.supp)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
    file(READ ${list} QV_LSAN_SUPPRESSIONS)
    set(hook ${PROJECT_BINARY_DIR}/generated/lsan_suppressions.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp.in ${hook} @ONLY)
    target_sources(${target} PRIVATE ${hook})
  endif()
endfunction()

# qv_unity(TARGET APART SOURCES...): compiles the target's files eight to a unit, except
# those listed in APART (paths from the project's root), whose file-local names clash with
# another file's of the same target.
function(qv_unity target apart)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A class of a source file that holds a member of a file-local type is fine in its own
  # unit; included into a batch, GCC takes the file for a header and warns.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
    if(path IN_LIST apart)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# qv_library(NAME SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Headers sit next to their sources and are included from src/ ("base/result.h").
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(QV_UNITY_LIBRARIES)
    include(${PROJECT_SOURCE_DIR}/cmake/unity_apart.cmake)
    if(NOT name IN_LIST QV_UNITY_APART_LIBRARIES)
      qv_unity(${name} "${QV_UNITY_APART}" ${ARG_SOURCES})
    endif()
  endif()
  qv_warnings(${name})
  qv_sanitize(${name})
endfunction()

# qv_executable(NAME SOURCES ... [DEPS ...])
function(qv_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  qv_warnings(${name})
  qv_sanitize(${name})
  qv_fixed_address(${name})
  qv_packed_relocations(${name})
  qv_leak_suppressions(${name})
endfunction()

# A sanitized test process spends about a fifth of a second starting (the sanitizers
# register each instrumented global one by one), more than most tests take: with
# QV_TESTS_BY_SUITE each GoogleTest suite is one CTest test, one process, rather than
# each test. The program is listed at the first ctest run after each build of it.
function(qv_suite_tests name)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(QV_TEST_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(QV_TEST_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(QV_TEST_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/QvSuiteTests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# qv_test(NAME SOURCES ... [DEPS ...]): a GoogleTest binary registered with CTest.
# Tests find their fixtures through QV_FIXTURES and the built tools through QV_BIN.
function(qv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QV_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QV_BIN="${CMAKE_BINARY_DIR}/bin")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test files of a program include the same model and emit the same inline functions;
  # compiled eight to a unit, a sanitized build does that work once instead of eight times.
  if(QV_UNITY_TESTS)
    include(${PROJECT_SOURCE_DIR}/tests/unity_apart.cmake)
    qv_unity(${name} "${QV_UNITY_APART}" ${ARG_SOURCES})
  endif()
  qv_warnings(${name})
  qv_sanitize(${name})
  qv_fixed_address(${name})
  qv_leak_suppressions(${name})
  if(QV_TESTS_BY_SUITE)
    qv_suite_tests(${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_SOURCE_DIR}/tests/test_costs.cmake)
endfunction()
# qv_test_library(NAME SOURCES ... [DEPS ...]): helpers several test programs share,
# compiled once rather than in each program that uses them.
function(qv_test_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} GTest::gtest)
  target_compile_definitions(${name} PRIVATE
    QV_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QV_BIN="${CMAKE_BINARY_DIR}/bin")
  qv_warnings(${name})
  qv_sanitize(${name})
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/QvEmbed.cmake)
