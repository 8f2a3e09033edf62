# Run by CPack on the staged package before it is built (CPACK_PRE_BUILD_SCRIPTS): adds what a
# Debian package carries beside the installed files, so that `make install` stays as it is. The
# man page is compressed, and /usr/share/doc/ammotune gets the copyright file (machine-readable,
# the licence text taken from LICENSE) and the compressed changelog. gzip -n keeps no time stamp,
# so the package is the same on every build.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(CHMOD "${root}/share/doc" "${doc}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(ammotune_gzip from to)
  execute_process(COMMAND gzip -9 -n -c "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${from}: ${failed}")
  endif()
  file(CHMOD "${to}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

set(man "${root}/share/man/man1/ammotune.1")
ammotune_gzip("${man}" "${man}.gz")
file(REMOVE "${man}")
ammotune_gzip("${CPACK_AMMOTUNE_SOURCE_DIR}/cmake/debian/changelog" "${doc}/changelog.gz")

# The licence's body (after its title and copyright lines) as a DEP-5 text: each line indented
# by one space, an empty one written " .".
file(STRINGS "${CPACK_AMMOTUNE_SOURCE_DIR}/LICENSE" lines)
set(body "")
set(seen FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) [0-9]+ (.*)$")
    set(holder "${CMAKE_MATCH_1}")
    string(REGEX MATCH "[0-9]+" year "${line}")
    set(seen TRUE)
  elseif(seen)
    if(line STREQUAL "")
      string(APPEND body " .\n")
    else()
      string(APPEND body " ${line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" body "${body}")
if(NOT seen)
  message(FATAL_ERROR "LICENSE has no Copyright line")
endif()
file(WRITE "${doc}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${year} ${holder}\n"
     "License: Expat\n"
     "${body}")
file(CHMOD "${doc}/copyright" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
