# Installs the build into a staging directory and checks it: every listed file is there, the
# icons are the product's logo, the desktop file passes desktop-file-validate without a word,
# and the copyright file is in Debian's machine-readable format.
# cmake -DBUILD_DIR=<build> -DSTAGE=<dir> -DFILES=<a;b;...> -DLOGO=<svg> -DDESKTOP_FILE=<path>
#       -P check_install.cmake
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${STAGE}"
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(missing)
foreach(file ${FILES})
  if(NOT EXISTS "${STAGE}/${file}")
    list(APPEND missing "${file}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
list(LENGTH FILES count)
message(STATUS "${count} files installed as listed")

# The icons: the logo itself, and each PNG drawn from it (not from a placeholder).
file(SHA256 "${LOGO}" logo_digest)
file(SHA256 "${STAGE}/share/icons/hicolor/scalable/apps/ferrolink.svg" installed_digest)
if(NOT logo_digest STREQUAL installed_digest)
  message(FATAL_ERROR "the installed scalable icon is not ${LOGO}")
endif()
foreach(size 32 128 256)
  set(drawn "${STAGE}/../logo-${size}.png")
  execute_process(COMMAND rsvg-convert --width=${size} --height=${size} --keep-aspect-ratio
                          --output "${drawn}" "${LOGO}" RESULT_VARIABLE status)
  file(SHA256 "${drawn}" drawn_digest)
  file(SHA256 "${STAGE}/share/icons/hicolor/${size}x${size}/apps/ferrolink.png" icon_digest)
  if(NOT status EQUAL 0 OR NOT drawn_digest STREQUAL icon_digest)
    message(FATAL_ERROR "the ${size}x${size} icon is not drawn from ${LOGO}")
  endif()
endforeach()

execute_process(COMMAND desktop-file-validate "${STAGE}/${DESKTOP_FILE}"
  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate ${DESKTOP_FILE}: ${status}\n${said}")
endif()

file(STRINGS "${STAGE}/share/doc/ferrolink/copyright" copyright)
list(GET copyright 0 format)
if(NOT format STREQUAL "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
  message(FATAL_ERROR "share/doc/ferrolink/copyright is not in Debian's copyright format: ${format}")
endif()
message(STATUS "icons drawn from ${LOGO}; desktop file and copyright file valid")
