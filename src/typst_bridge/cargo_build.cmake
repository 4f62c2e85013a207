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

# The archive is keyed by what goes into it: the crate's sources, its lock file, the
# profile and the toolchain. Checkouts of the same sources then share one build, which
# cargo cannot do itself because it keys our crate by its path.
function(archive_key out_var)
  get_filename_component(crate_dir ${MANIFEST} DIRECTORY)
  file(GLOB_RECURSE sources RELATIVE ${crate_dir} ${crate_dir}/src/*.rs ${crate_dir}/vendor/*.rs
       ${crate_dir}/vendor/*/Cargo.toml)
  list(SORT sources)
  set(digest "${PROFILE}")
  foreach(source IN LISTS sources ITEMS Cargo.toml Cargo.lock)
    file(SHA256 ${crate_dir}/${source} source_digest)
    string(APPEND digest ";${source}=${source_digest}")
  endforeach()
  execute_process(COMMAND ${CARGO} --version OUTPUT_VARIABLE cargo_version
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(APPEND digest ";${cargo_version}")
  string(SHA256 key "${digest}")
  set(${out_var} ${key} PARENT_SCOPE)
endfunction()

# Keeps the newest few archives: each is tens of megabytes.
function(prune_archives dir)
  file(GLOB archives ${dir}/*.a)
  list(LENGTH archives count)
  if(count LESS_EQUAL 6)
    return()
  endif()
  execute_process(COMMAND ls -1t ${archives} OUTPUT_VARIABLE newest_first
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" newest_first "${newest_first}")
  list(SUBLIST newest_first 6 -1 stale)
  file(REMOVE ${stale})
endfunction()

archive_key(key)
set(archive_dir ${TARGET_DIR}/qv-archives)
set(archive ${archive_dir}/${key}.a)
if(NOT EXISTS ${archive})
  # cargo judges our own crate fresh by file times alone, which another checkout's build
  # can make look newer than this tree's edits; cleaning just this crate costs seconds.
  run(${CARGO} clean --profile ${PROFILE} --quiet -p typst_bridge --manifest-path ${MANIFEST})
  run(${CARGO} build --profile ${PROFILE} --locked --quiet --manifest-path ${MANIFEST})
  file(MAKE_DIRECTORY ${archive_dir})
  file(COPY_FILE ${TARGET_DIR}/${PROFILE}/libtypst_bridge.a ${archive}.partial)
  file(RENAME ${archive}.partial ${archive})
  prune_archives(${archive_dir})
endif()
file(COPY_FILE ${archive} ${OUT})
file(TOUCH ${OUT})
