# What `cmake --install` puts where Debian expects it (GNUInstallDirs): the
# plug-in with its soname link and header, the three programs with a manual
# page each, the README and the licence, and the files a host's build finds
# the plug-in with. Each file belongs to the component of the Debian package
# that ships it (cmake/package.cmake): `library` the plug-in itself,
# `development` what a host's build needs, `programs` the three programs.
install(TARGETS r11ph EXPORT r11phTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/r11ph.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(TARGETS ${R11_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
install(FILES ${R11_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/report-window.png ${PROJECT_SOURCE_DIR}/docs/preview.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT programs)
# A Debian package carries the licence in its copyright file instead.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

# find_package(r11ph): the imported target r11ph::r11ph (header folder and library).
include(CMakePackageConfigHelpers)
set(r11_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/r11ph)
install(EXPORT r11phTargets NAMESPACE r11ph:: DESTINATION ${r11_cmake_dir} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/r11phConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/r11phConfig.cmake INSTALL_DESTINATION ${r11_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/r11phConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/r11phConfig.cmake ${PROJECT_BINARY_DIR}/r11phConfigVersion.cmake
        DESTINATION ${r11_cmake_dir} COMPONENT development)

# pkg-config r11ph: the same, relative to where the file is found.
file(RELATIVE_PATH r11_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" r11_pc_to_prefix "${r11_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/r11ph.pc.in ${PROJECT_BINARY_DIR}/r11ph.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/r11ph.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
