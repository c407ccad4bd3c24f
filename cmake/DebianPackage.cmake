# The Debian package, built by `cpack` in a build configured with
# -DCME_DEBIAN_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr (scripts/package does
# both): everything `cmake --install` lays out, plus the copyright file and
# the changelog that Debian's policy asks of every package (changelog.gz:
# the package is made here from its own sources, a "native" package in
# Debian's terms). Its
# dependencies are read from the programs' shared libraries by
# dpkg-shlibdeps; the MIME database, the desktop entries and the icon cache
# are refreshed by the triggers of the packages that own them, so the
# package needs no maintainer scripts.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian package installs to /usr: configure with -DCMAKE_INSTALL_PREFIX=/usr")
endif()

set(CME_PACKAGE_DOC share/doc/cubemap-editor)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND ${CME_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(cme_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright
              ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CME_PACKAGE_DOC})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cubemap-editor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "cubemap-editor maintainers <maintainers@users.noreply.c-seed-c2d3a28a.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "first-person editor and walker for cube maps")
# The long description, below the summary line (CPack indents its lines).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"cubemap-editor flies a camera through a world on a grid of cubes in an
OpenGL window; you add and remove cubes, change the texture and texture
repetition of each face, set the start position, and load and save maps in
the .cbm format. The terminal it runs in shows a coloured status panel.

The package holds the editor, the map tool cbm (information, checks, glTF
and OBJ export, pictures of a map), 25 textures, a demo map, a desktop
entry, the map file type with its thumbnailer and icons, manual pages and
bash completion for cbm.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR set to the staging folder and the real prefix, so
# that the desktop entry names /usr/bin, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
