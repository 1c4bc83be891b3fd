# Debian's own build flags, as dpkg-buildflags gives them with every hardening
# feature on: the stack protector, _FORTIFY_SOURCE=2, full RELRO with
# BIND_NOW. The package (scripts/package.sh) and CI's build
# (scripts/test.sh) use them, so the tests run what ships; a developer's build
# may leave them off. CMake reads no CPPFLAGS, so those go with the compiler's.
option(R11_DEBIAN_FLAGS "Compile and link with Debian's flags (dpkg-buildflags, hardening=+all)" OFF)
if(R11_DEBIAN_FLAGS)
  find_program(R11_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    # From the source folder, so that -ffile-prefix-map maps it to "." in the binaries.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${R11_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE r11_${kind}
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${rc})")
    endif()
  endforeach()
  string(APPEND CMAKE_C_FLAGS " ${r11_CFLAGS} ${r11_CPPFLAGS}")
  string(APPEND CMAKE_CXX_FLAGS " ${r11_CXXFLAGS} ${r11_CPPFLAGS}")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${r11_LDFLAGS}")
  endforeach()
  message(STATUS "Debian build flags: ${r11_CXXFLAGS} ${r11_CPPFLAGS}; linker: ${r11_LDFLAGS}")
endif()
