# `make uninstall` removes the files that install_manifest.txt lists and the directories an
# install made for them. This install step runs before the files go in and records those
# directories in install_dirs.txt beside the manifest; a directory that was there before is
# never recorded, so never removed.
install(CODE "set(AMMOTUNE_INSTALL_DIRS \"${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1\")
set(AMMOTUNE_DIRS_RECORD \"${CMAKE_BINARY_DIR}/install_dirs.txt\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/RecordInstallDirs.cmake)
