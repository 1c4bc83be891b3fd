# cmake -DPROGRAM=path -DNAME=name -DSUMMARY=text -DVERSION=x.y.z -DSECTIONS=file.roff -DLIBDIR=dir
#       -DOUTPUT=name.1.gz -P manpage.cmake
# A section-1 manual page whose body is the program's own --help, word for
# word, so the two never disagree, followed by the sections --help leaves to
# the manual (exit status, environment, files: troff in SECTIONS, where
# @LIBDIR@ is the installed library folder); gzip-compressed as Debian
# installs them.
foreach(var PROGRAM NAME SUMMARY VERSION SECTIONS LIBDIR OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "manpage.cmake: ${var} not given")
  endif()
endforeach()

# --help needs no display; a sanitizer build's leak report must not break the build.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${NAME} --help failed (${rc})")
endif()

# troff: a backslash is written \e, a minus \-, and a line may not start with
# a control character (. or ').
function(troff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

troff_escape("${help}" body)
troff_escape("${NAME}" name)
troff_escape("${SUMMARY}" summary)
string(TOUPPER "${NAME}" title)
troff_escape("${title}" title)
string(REGEX REPLACE "\n$" "" body "${body}")

file(READ "${SECTIONS}" sections)
string(CONFIGURE "${sections}" sections @ONLY)

get_filename_component(page "${OUTPUT}" NAME_WLE)
set(page_path "${OUTPUT}.tmp/${page}")
file(WRITE "${page_path}" ".TH ${title} 1 \"\" \"r11ph ${VERSION}\" \"Comandos do usuário\"
.SH NOME
${name} \\- ${summary}
.SH USO
.nf
${body}
.fi
${sections}")

find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -n -9 -f "${page_path}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip ${page_path} failed")
endif()
file(RENAME "${page_path}.gz" "${OUTPUT}")
file(REMOVE_RECURSE "${OUTPUT}.tmp")
