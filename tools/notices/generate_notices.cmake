# Writes THIRD-PARTY-NOTICES.md from the real licence texts of what the program links
# and ships, and a C++ source that carries the same text inside the program.
#   cmake -DROOT=<repo> -DOUT_MD=<file.md> -DOUT_CPP=<file.cpp>
#         [-DCARGO=<cargo> -DCRATES_MANIFEST=<Cargo.toml>] -P generate_notices.cmake
# The crates are those that cargo builds from the manifest's Cargo.lock for this platform,
# so the list never goes stale; their sources must be in the cargo registry already (run
# after cargo fetch). A crate that ships no licence text gets the standard text of its
# licence from licenses/ID.txt. The output depends only on the list files, the installed
# packages' copyright files and versions, the lock file and the crates' sources: the same
# inputs give the same bytes.
cmake_minimum_required(VERSION 3.25)

foreach(var ROOT OUT_MD OUT_CPP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "generate_notices: ${var} is not set")
  endif()
endforeach()
set(lists "${ROOT}/tools/notices")
if(DEFINED ENV{CARGO_HOME})
  set(cargo_home "$ENV{CARGO_HOME}")
else()
  set(cargo_home "$ENV{HOME}/.cargo")
endif()

# The entries of a list file: lines that are neither blank nor comments.
function(read_entries file out)
  file(STRINGS "${file}" lines ENCODING UTF-8)
  set(entries "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REPLACE ";" "|" line "${line}")
    list(APPEND entries "${line}")
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

function(split_entry entry count)
  string(REPLACE "|" ";" fields "${entry}")
  list(LENGTH fields n)
  if(NOT n EQUAL count)
    message(FATAL_ERROR "generate_notices: expected ${count} fields in '${entry}'")
  endif()
  set(fields "${fields}" PARENT_SCOPE)
endfunction()

# A fenced block that no line of the text can close early.
function(fenced text out)
  set(fence "```")
  while(text MATCHES "${fence}")
    string(APPEND fence "`")
  endwhile()
  if(NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  set(${out} "${fence}text\n${text}${fence}\n" PARENT_SCOPE)
endfunction()

read_entries("${lists}/debian-packages.txt" packages)
read_entries("${lists}/fonts.txt" fonts)
read_entries("${lists}/data.txt" data)

set(md "# Third-party notices\n\n")
string(APPEND md "Quintavellora incorporates the components listed below, which are distributed under "
  "open-source and free licences. Their copyright notices and licence texts follow in full.\n\n")
set(texts "")

string(APPEND md "## Linked libraries\n\n| component | Debian package | version | licence |\n|---|---|---|---|\n")
foreach(entry IN LISTS packages)
  split_entry("${entry}" 3)
  list(GET fields 0 package)
  list(GET fields 1 component)
  list(GET fields 2 licence)
  set(copyright "/usr/share/doc/${package}/copyright")
  if(NOT EXISTS "${copyright}")
    message(FATAL_ERROR "generate_notices: ${copyright} is missing; is ${package} installed?")
  endif()
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
    OUTPUT_VARIABLE version RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR version STREQUAL "")
    message(FATAL_ERROR "generate_notices: no installed version of ${package}")
  endif()
  string(APPEND md "| ${component} | ${package} | ${version} | ${licence} |\n")
  file(READ "${copyright}" body)
  fenced("${body}" block)
  string(APPEND texts "### ${component} (${package} ${version})\n\n${block}\n")
endforeach()

string(APPEND md "\n## Fonts\n\n| family | licence |\n|---|---|\n")
foreach(entry IN LISTS fonts)
  split_entry("${entry}" 3)
  list(GET fields 0 family)
  list(GET fields 1 licence)
  list(GET fields 2 file)
  string(APPEND md "| ${family} | ${licence} |\n")
  file(READ "${ROOT}/${file}" body)
  fenced("${body}" block)
  string(APPEND texts "### ${family} font\n\n${block}\n")
endforeach()

string(APPEND md "\n## Data\n\n| data | licence |\n|---|---|\n")
foreach(entry IN LISTS data)
  split_entry("${entry}" 3)
  list(GET fields 0 name)
  list(GET fields 1 licence)
  list(GET fields 2 file)
  string(APPEND md "| ${name} | ${licence} |\n")
  file(READ "${ROOT}/${file}" body)
  fenced("${body}" block)
  string(APPEND texts "### ${name}\n\n${block}\n")
endforeach()

# The registry crates that cargo builds from the lock file for this platform, as
# "name version", sorted by name, then version; a crate kept in the tree under a vendor
# folder as "name version folder". Our own path crates are left out.
function(built_crates out)
  execute_process(
    COMMAND "${CARGO}" tree --locked --offline --edges no-dev --prefix none --format "{p}"
            --manifest-path "${CRATES_MANIFEST}"
    OUTPUT_VARIABLE tree ERROR_VARIABLE error RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "generate_notices: cargo tree failed (has the cargo build run?):\n${error}")
  endif()
  # Brackets would keep CMake from splitting the lines into a list.
  string(REPLACE "[" "" tree "${tree}")
  string(REPLACE "]" "" tree "${tree}")
  string(REGEX MATCHALL "[^\n]+" lines "${tree}")
  set(crates "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_-]+) v([^ ]+) \\((/[^ )]*/vendor/[^ )]+)\\)")
      list(APPEND crates "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
      continue()
    endif()
    if(line MATCHES " \\(/" OR NOT line MATCHES "^([A-Za-z0-9_-]+) v([^ ]+)")
      continue()
    endif()
    list(APPEND crates "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
  endforeach()
  list(REMOVE_DUPLICATES crates)
  list(SORT crates COMPARE NATURAL)
  set(${out} "${crates}" PARENT_SCOPE)
endfunction()

# The [package] table of a crate's Cargo.toml.
function(package_table manifest_file out)
  file(READ "${manifest_file}" manifest)
  string(REPLACE ";" "," manifest "\n${manifest}")
  string(FIND "${manifest}" "\n[package]\n" begin)
  if(begin EQUAL -1)
    message(FATAL_ERROR "generate_notices: ${manifest_file} has no [package] table")
  endif()
  math(EXPR begin "${begin} + 10")
  string(SUBSTRING "${manifest}" ${begin} -1 table)
  string(FIND "${table}" "\n[" end)
  string(SUBSTRING "${table}" 0 ${end} table)
  set(${out} "${table}" PARENT_SCOPE)
endfunction()

# The value of a one-line string key of a TOML table, or "".
function(toml_string table key out)
  set(value "")
  if(table MATCHES "\n${key} = \"([^\"]*)\"")
    set(value "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The strings of a TOML array key, joined by ", ", or "".
function(toml_strings table key out)
  set(joined "")
  if(table MATCHES "\n${key} = \\[([^]]*)\\]")
    string(REGEX MATCHALL "\"[^\"]*\"" quoted "${CMAKE_MATCH_1}")
    foreach(item IN LISTS quoted)
      string(REGEX REPLACE "^\"(.*)\"$" "\\1" item "${item}")
      if(joined STREQUAL "")
        set(joined "${item}")
      else()
        string(APPEND joined ", ${item}")
      endif()
    endforeach()
  endif()
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

set(crates "")
if(DEFINED CRATES_MANIFEST)
  built_crates(crates)
endif()
list(LENGTH crates crate_count)
if(crate_count GREATER 0)
  string(APPEND md "\n## Rust crates\n\n| crate | version | licence |\n|---|---|---|\n")
endif()
# Licences whose standard text stands in for a crate that ships none.
set(standard_licences "")
foreach(entry IN LISTS crates)
  string(REPLACE " " ";" fields "${entry}")
  list(GET fields 0 crate)
  list(GET fields 1 version)
  list(LENGTH fields field_count)
  if(field_count EQUAL 3)
    list(GET fields 2 folders)
  else()
    file(GLOB folders LIST_DIRECTORIES true "${cargo_home}/registry/src/*/${crate}-${version}")
  endif()
  list(SORT folders)
  list(LENGTH folders found)
  if(found EQUAL 0)
    message(FATAL_ERROR "generate_notices: the sources of crate ${crate} ${version} are not in ${cargo_home}/registry")
  endif()
  list(GET folders 0 folder)
  package_table("${folder}/Cargo.toml" package)
  toml_string("${package}" license licence)
  toml_string("${package}" license-file licence_file)
  if(licence STREQUAL "" AND licence_file STREQUAL "")
    message(FATAL_ERROR "generate_notices: crate ${crate} ${version} names no licence in its Cargo.toml")
  endif()
  if(licence STREQUAL "")
    set(licence "see ${licence_file}")
  endif()
  string(APPEND md "| ${crate} | ${version} | ${licence} |\n")

  file(GLOB licence_files LIST_DIRECTORIES false
    "${folder}/LICENSE*" "${folder}/LICENCE*" "${folder}/COPYING*" "${folder}/NOTICE*")
  if(NOT licence_file STREQUAL "" AND EXISTS "${folder}/${licence_file}")
    list(APPEND licence_files "${folder}/${licence_file}")
  endif()
  list(REMOVE_DUPLICATES licence_files)
  list(SORT licence_files)
  foreach(file IN LISTS licence_files)
    file(RELATIVE_PATH name "${folder}" "${file}")
    file(READ "${file}" body)
    fenced("${body}" block)
    string(APPEND texts "### ${crate} ${version}: ${name}\n\n${block}\n")
  endforeach()
  if(licence_files)
    continue()
  endif()

  # No text of its own: name the holders and point to the standard texts.
  string(REGEX MATCHALL "[A-Za-z0-9.+-]+" ids "${licence}")
  list(REMOVE_ITEM ids OR AND WITH)
  if(NOT ids)
    message(FATAL_ERROR "generate_notices: crate ${crate} ${version} ships no licence text and its licence '${licence}' names none")
  endif()
  list(REMOVE_DUPLICATES ids)
  list(APPEND standard_licences ${ids})
  string(REPLACE ";" ", " id_names "${ids}")
  string(APPEND texts "### ${crate} ${version}\n\nLicensed under ${licence}. The crate ships no licence text of its own; "
    "the standard text of each licence it names (${id_names}) is under \"Standard licence texts\" below.\n")
  toml_strings("${package}" authors authors)
  if(NOT authors STREQUAL "")
    string(APPEND texts "\nAuthors: ${authors}\n")
  endif()
  toml_string("${package}" repository repository)
  if(NOT repository STREQUAL "")
    string(APPEND texts "\nSource: ${repository}\n")
  endif()
  string(APPEND texts "\n")
endforeach()

list(REMOVE_DUPLICATES standard_licences)
list(SORT standard_licences)
if(standard_licences)
  string(APPEND texts "### Standard licence texts\n\n")
endif()
foreach(id IN LISTS standard_licences)
  set(file "${lists}/licenses/${id}.txt")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "generate_notices: a crate ships no text for ${id}; add its standard text as ${file}")
  endif()
  file(READ "${file}" body)
  fenced("${body}" block)
  string(APPEND texts "#### ${id}\n\n${block}\n")
endforeach()

string(APPEND md "\n## Licence texts\n\n${texts}")
file(WRITE "${OUT_MD}" "${md}")

# The same bytes as a C++ array, so that no character of the text needs escaping.
file(READ "${OUT_MD}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT_CPP}" "// Generated from the licence texts by tools/notices/generate_notices.cmake.
#include \"app/support.h\"

namespace qv::app {
namespace {
constexpr unsigned char kNotices[${size} + 1] = {
${bytes}0x00};
}  // namespace

std::string_view built_in_notices() { return {reinterpret_cast<const char*>(kNotices), ${size}}; }

}  // namespace qv::app
")
