# Writes THIRD-PARTY-NOTICES.md from the real licence texts of what the program links
# and ships, and a C++ source that carries the same text inside the program.
#   cmake -DROOT=<repo> -DOUT_MD=<file.md> -DOUT_CPP=<file.cpp> -P generate_notices.cmake
# The output depends only on the list files, the installed packages' copyright files and
# versions, and the crates' licence files: the same inputs give the same bytes.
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
read_entries("${lists}/rust-crates.txt" crates)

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

list(LENGTH crates crate_count)
if(crate_count GREATER 0)
  string(APPEND md "\n## Rust crates\n\n| crate | version | licence |\n|---|---|---|\n")
endif()
foreach(entry IN LISTS crates)
  split_entry("${entry}" 3)
  list(GET fields 0 crate)
  list(GET fields 1 version)
  list(GET fields 2 licence)
  string(APPEND md "| ${crate} | ${version} | ${licence} |\n")
  file(GLOB folders LIST_DIRECTORIES true "${cargo_home}/registry/src/*/${crate}-${version}")
  list(SORT folders)
  list(LENGTH folders found)
  if(found EQUAL 0)
    message(FATAL_ERROR "generate_notices: the sources of crate ${crate} ${version} are not in ${cargo_home}/registry")
  endif()
  list(GET folders 0 folder)
  file(GLOB licence_files "${folder}/LICENSE*" "${folder}/LICENCE*" "${folder}/COPYING*" "${folder}/NOTICE*")
  list(SORT licence_files)
  if(NOT licence_files)
    string(APPEND texts "### ${crate} ${version}\n\nLicensed under ${licence}; the crate carries no licence file of its own. "
      "The licence texts are those of the same names above or at https://spdx.org/licenses/.\n\n")
  endif()
  foreach(licence_file IN LISTS licence_files)
    get_filename_component(name "${licence_file}" NAME)
    file(READ "${licence_file}" body)
    fenced("${body}" block)
    string(APPEND texts "### ${crate} ${version}: ${name}\n\n${block}\n")
  endforeach()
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
