# cmake -DBUILD_DIR= -DWORK= -DEXPECTED= -DVERSION= -DVERSION_MAJOR= -DBINDIR= -DLIBDIR= -DINCLUDEDIR= -DMANDIR=
#       -DDOCDIR= -DHOST_CHECK=check_readme_host.sh -P check_install.cmake
# Installs the build into WORK/root as a package would (stripped) and checks
# what is there: the exact file list, the soname and version note of the
# plug-in, no trace of the build folder, each program's --version and manual
# page, the demo through the installed programs, and a host's build through
# README's CMake sample and through pkg-config.
set(root ${WORK}/root)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# run(<out-var> <command...>): the command's standard output; fails on a non-zero exit.
function(run out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(JOIN " " command ${ARGN})
    fail("${command}: exit ${rc}\n${stdout}${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
  set(${out}_stderr "${stderr}" PARENT_SCOPE)
endfunction()

run(ignored ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${root} --strip)

# The file list, exactly.
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
list(SORT installed)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT installed STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  set(unexpected ${installed})
  list(REMOVE_ITEM unexpected ${expected})
  fail("installed files differ from ${EXPECTED}\n  missing: ${missing}\n  unexpected: ${unexpected}")
endif()

# The plug-in: its soname follows the major version, its ELF note holds the
# whole version (and survives stripping), and nothing else of the build
# folder is left in any installed file (run paths, compiled-in paths).
set(library ${root}/${LIBDIR}/libr11ph.so.${VERSION})
run(dynamic readelf -d ${library})
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libr11ph\\.so\\.${VERSION_MAJOR}\\]")
  fail("soname of ${library} is not libr11ph.so.${VERSION_MAJOR}:\n${dynamic}")
endif()
run(note readelf -p .note.r11ph.version ${library})
if(NOT note MATCHES "r11ph" OR NOT note MATCHES "\\] +${VERSION}\n")
  fail("version note of ${library} does not hold ${VERSION}:\n${note}")
endif()
foreach(file IN LISTS installed)
  if(NOT IS_SYMLINK ${root}/${file})
    file(STRINGS ${root}/${file} traces REGEX "${BUILD_DIR}/")
    if(traces)
      fail("${file} names the build folder: ${traces}")
    endif()
  endif()
endforeach()
foreach(program r11-host r11-report r11-plantdb)
  run(dynamic readelf -d ${root}/${BINDIR}/${program})
  if(dynamic MATCHES "R(UN)?PATH")
    fail("installed ${program} keeps a run path:\n${dynamic}")
  endif()
endforeach()

# Each program: --version, and a manual page that says what --help says.
foreach(program r11-host r11-report r11-plantdb)
  run(version ${root}/${BINDIR}/${program} --version)
  if(NOT version STREQUAL "${program} ${VERSION}\n")
    fail("${program} --version printed '${version}', not '${program} ${VERSION}'")
  endif()
  run(help ${root}/${BINDIR}/${program} --help)
  run(page gzip -dc ${root}/${MANDIR}/man1/${program}.1.gz)
  string(REPLACE "\\-" "-" page "${page}")
  string(REPLACE "\\&" "" page "${page}")
  string(REPLACE "\\e" "\\" page "${page}")
  string(FIND "${page}" "${help}" at)
  if(at LESS 0 OR NOT page MATCHES "^\\.TH ")
    fail("the manual page of ${program} does not hold its --help:\n${page}\n--- --help:\n${help}")
  endif()
endforeach()

# The demo through the installed programs: a plant file, the session through
# the installed host (which must load the installed plug-in) and the report
# as PDF.
set(db ${WORK}/demo.db)
run(ignored ${root}/${BINDIR}/r11-plantdb create ${db} --carcasses 300 --days 1 --lines 1 --seed 5
    --first-day 14/03/2024)
run(session ${CMAKE_COMMAND} -E env LD_DEBUG=files
    ${root}/${BINDIR}/r11-host --server sqlite:${db} --user demo --company 1 --session-only)
if(NOT session MATCHES "Sessão configurada")
  fail("installed r11-host did not set up the session:\n${session}${session_stderr}")
endif()
string(REGEX MATCH "file=[^ ]*libr11ph[^ ]*" loaded "${session_stderr}")
string(REGEX REPLACE "^file=" "" loaded "${loaded}")
get_filename_component(loaded "${loaded}" REALPATH)
if(NOT loaded STREQUAL library)
  fail("installed r11-host loaded '${loaded}', not ${library}")
endif()
set(pdf ${WORK}/demo.pdf)
run(ignored ${root}/${BINDIR}/r11-report --server sqlite:${db} --user demo --company 1 --line 1
    --date 14/03/2024 --pdf ${pdf})
run(text pdftotext -l 1 ${pdf} -)
if(NOT text MATCHES "Carcaças Desclassificadas - pH")
  fail("the installed r11-report's PDF has no report title:\n${text}")
endif()

# A host's build with README's CMake sample (find_package(r11ph)): it links
# the plug-in by its soname and names that for dlopen.
run(ignored bash ${HOST_CHECK} ${root} ${root}/${DOCDIR}/README.md ${WORK}/host)

# pkg-config r11ph gives the same folders.
run(flags ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${root}/${LIBDIR}/pkgconfig pkg-config --cflags --libs r11ph)
string(REGEX MATCH "-I([^ \n]+)" ignored "${flags}")
get_filename_component(include_dir "${CMAKE_MATCH_1}" REALPATH)
string(REGEX MATCH "-L([^ \n]+)" ignored "${flags}")
get_filename_component(lib_dir "${CMAKE_MATCH_1}" REALPATH)
if(NOT include_dir STREQUAL "${root}/${INCLUDEDIR}" OR NOT lib_dir STREQUAL "${root}/${LIBDIR}"
   OR NOT flags MATCHES "-lr11ph")
  fail("pkg-config r11ph: ${flags}")
endif()
