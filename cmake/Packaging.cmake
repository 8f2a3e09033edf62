# `make deb`: a Debian package of the installed files (the stripped binary in /usr/bin, the man
# page in /usr/share/man/man1), built by CPack from the install rules; DebianDocs.cmake adds the
# copyright file and the changelog, and compresses the man page, as Debian's policy asks.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ammotune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The project has no mail address of its own: .invalid (RFC 2606) says so in a form that lintian
# accepts. A packager sets a real one.
set(CPACK_PACKAGE_CONTACT "ammotune authors <ammotune@ammotune.invalid>"
    CACHE STRING "The package's Maintainer field")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "edit the starting health and ammunition values inside DOOM.EXE")
# Lines within 80 columns, as lintian wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A full-screen, keyboard-only text utility that edits ten gameplay numbers\n\
stored inside the game executable DOOM.EXE in the current directory: the\n\
initial health and bullets, and the carrying maximum and pickup amount of\n\
each ammunition kind.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # ammotune_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)  # a tool for a game; "games" is for games themselves
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries' own packages as dependencies, from what the binary links; a fixed list where
# dpkg-shlibdeps is missing.
find_program(AMMOTUNE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(AMMOTUNE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libtinfo6")
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake)
set(CPACK_AMMOTUNE_SOURCE_DIR ${PROJECT_SOURCE_DIR})  # for DebianDocs.cmake
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
