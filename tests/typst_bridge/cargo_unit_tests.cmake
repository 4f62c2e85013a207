# Runs the bridge crate's unit tests in the profile its archive is built with.
#   cmake -DCARGO=... -DTARGET_DIR=... -DMANIFEST=... -DPROFILE=... -P cargo_unit_tests.cmake
foreach(var CARGO TARGET_DIR MANIFEST PROFILE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "cargo_unit_tests.cmake needs -D${var}=")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env CARGO_TARGET_DIR=${TARGET_DIR} ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cargo failed (${rc}): ${ARGN}")
  endif()
endfunction()

# Another checkout's test build of the crate may look newer than this tree's sources.
run(${CARGO} clean --profile ${PROFILE} --quiet -p typst_bridge --manifest-path ${MANIFEST})
run(${CARGO} test --profile ${PROFILE} --locked --quiet --lib --manifest-path ${MANIFEST})
