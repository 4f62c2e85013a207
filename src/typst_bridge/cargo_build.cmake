# Builds the bridge crate into the shared cargo target folder and copies the archive into
# this build folder. Run under a lock on the target folder: checkouts on one machine share
# it, and each must link the archive of its own sources.
#   cmake -DCARGO=... -DTARGET_DIR=... -DMANIFEST=... -DPROFILE=... -DOUT=... -P cargo_build.cmake
foreach(var CARGO TARGET_DIR MANIFEST PROFILE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "cargo_build.cmake needs -D${var}=")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env CARGO_TARGET_DIR=${TARGET_DIR} ${ARGN}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cargo failed (${rc}): ${ARGN}")
  endif()
endfunction()

# cargo judges our own crate fresh by file times alone, which another checkout's build can
# make look newer than this tree's edits; cleaning just this crate costs seconds.
run(${CARGO} clean --profile ${PROFILE} --quiet -p typst_bridge --manifest-path ${MANIFEST})
run(${CARGO} build --profile ${PROFILE} --locked --quiet --manifest-path ${MANIFEST})
file(COPY_FILE ${TARGET_DIR}/${PROFILE}/libtypst_bridge.a ${OUT})
file(TOUCH ${OUT})
