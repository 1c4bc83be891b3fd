# The Debian package, made by `cpack -G DEB` in the build folder
# (scripts/package.sh). Its dependencies: those dpkg-shlibdeps reads from the
# binaries, plus what the programs load at run time without linking it.
set(CPACK_PACKAGE_NAME r11ph)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plug-in de relatório R11 - Carcaças Desclassificadas - pH")
set(CPACK_PACKAGE_DESCRIPTION
  "libr11ph.so, o plug-in de relatório de carcaças desclassificadas por pH, com o programa hospedeiro r11-host, o relatório sem tela r11-report e o criador de bancos de planta r11-plantdb.")
set(CPACK_PACKAGE_VENDOR "r11ph")
set(R11_PACKAGE_MAINTAINER "r11ph maintainers <r11ph@localhost>" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${R11_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library's own shlibs file and the ldconfig trigger that comes with it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Loaded, not linked: QtSql's SQLite driver, the fonts the page is laid out
# for (the stand-ins of Arial and Verdana, found through fontconfig) and Qt's
# own texts in Portuguese.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, fonts-liberation2, fonts-dejavu-core, fontconfig, qt6-translations-l10n")
include(CPack)
