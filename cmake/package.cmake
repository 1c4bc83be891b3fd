# The Debian packages, made by `cpack` in a build configured for /usr
# (scripts/package.sh). Three, as Debian splits a library:
#   libr11ph1     the plug-in (named after its soname libr11ph.so.1), with
#                 its shlibs file and the ldconfig trigger;
#   libr11ph-dev  what a host's build needs: the header, the libr11ph.so
#                 link, the CMake package and r11ph.pc;
#   r11ph         the three programs with their manual pages and the README.
# Each has its copyright file and changelog.Debian.gz. Dependencies: those
# dpkg-shlibdeps reads from the binaries, plus what is loaded without being
# linked.

# The package's version and its Debian revision come from the newest entry of
# the changelog, which must name this version: no release without its entry.
set(r11_changelog ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${r11_changelog})
file(STRINGS ${r11_changelog} r11_newest LIMIT_COUNT 1)
if(NOT r11_newest MATCHES "^r11ph \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "${r11_changelog}: the first line is no entry: ${r11_newest}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${r11_changelog} begins with ${CMAKE_MATCH_1}, not ${PROJECT_VERSION}: add its entry")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

set(R11_DEBIAN_MAINTAINER "R11 Team <r11@example.org>" CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_NAME r11ph)
set(CPACK_PACKAGE_VENDOR "R11 Team")
set(CPACK_PACKAGE_CONTACT "${R11_DEBIAN_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development programs)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Linked libraries (zlib; HarfBuzz's subsetter libharfbuzz-subset0 for the
# fonts of the PDF files r11-report writes, libdeflate0 for their streams,
# libxlsxwriter4 for the spreadsheets of r11-report --xlsx and the print
# dialog, ...) come into Depends through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# Loaded, not linked: QtSql's SQLite and PostgreSQL drivers, the PostgreSQL
# client library, the fonts the page is laid out for (the stand-ins of Arial
# and Verdana, found through fontconfig) and Qt's own texts in Portuguese. The programs carry the same
# code as the plug-in.
set(r11_loaded "libqt6sql6-sqlite, libqt6sql6-psql, libpq5, fonts-liberation2, fonts-dejavu-core, fontconfig, qt6-translations-l10n")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libr11ph${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${r11_loaded}")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "plug-in de relatório R11 - Carcaças Desclassificadas - pH
libr11ph.so lista as carcaças desclassificadas por pH de um dia de abate de
uma linha de produção, com a janela de parâmetros, a visualização e a
impressão do relatório. Um programa hospedeiro o carrega e chama as suas
quatro funções: DBSyncXE, SetEmpresa, Ex_F_RCarcacasDesclassificadasPHV6 e
LibExit.")
# The shlibs file, and the ldconfig trigger instead of CPack's maintainer
# scripts that call ldconfig (removed by debianscripts.cmake below).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debianscripts.cmake)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libr11ph-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "arquivos de desenvolvimento do plug-in de relatório R11 (libr11ph)
O cabeçalho r11ph.h, o link libr11ph.so, o pacote CMake (find_package(r11ph))
e o arquivo do pkg-config (r11ph.pc), para compilar um programa hospedeiro
do plug-in de relatório R11 - Carcaças Desclassificadas - pH.")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME r11ph)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_PROGRAMS_DEPENDS library)   # r11-host loads the plug-in
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${r11_loaded}")
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "programas do relatório R11 - Carcaças Desclassificadas - pH
r11-host, o programa hospedeiro que carrega o plug-in como a suíte;
r11-report, o relatório sem tela em CSV, planilha (.xlsx), PDF ou arquivo
de relatório (.raf); e r11-plantdb, que cria, consulta e administra o banco
de dados de planta embutido.")

# The files Debian asks of every package, only in the packages (a plain
# `cmake --install` leaves them out).
set(r11_changelog_gz ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/debian)
execute_process(COMMAND gzip -9 -n -c ${r11_changelog} OUTPUT_FILE ${r11_changelog_gz} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip ${r11_changelog} failed")
endif()
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${r11_changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  # lintian expects the first entry of a changelog to close the bug that
  # asked for the package in Debian's archive; these packages are not
  # uploaded there, so there is none.
  file(WRITE ${PROJECT_BINARY_DIR}/debian/${package}.lintian-overrides
       "# Not uploaded to Debian's archive: no request-for-package bug to close.\n"
       "${package}: initial-upload-closes-no-bugs\n")
  install(FILES ${PROJECT_BINARY_DIR}/debian/${package}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
include(CPack)
