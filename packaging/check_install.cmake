# Installs the build into a staging directory and checks it: every listed file is there, the
# icons are the product's logo on its badge, the desktop file passes desktop-file-validate and
# names its categories, the manual page renders the program's help, and the copyright file is
# in Debian's machine-readable format.
# cmake -DBUILD_DIR=<build> -DSTAGE=<dir> -DFILES=<a;b;...> -DLOGO=<svg> -DICON=<svg>
#       -DDESKTOP_FILE=<path> -P check_install.cmake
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

# The icons: the badge made at build time, which holds the logo's drawing, and each PNG drawn
# from it (not from a placeholder).
file(SHA256 "${ICON}" icon_digest)
file(SHA256 "${STAGE}/share/icons/hicolor/scalable/apps/ferrolink.svg" installed_digest)
if(NOT icon_digest STREQUAL installed_digest)
  message(FATAL_ERROR "the installed scalable icon is not ${ICON}")
endif()
file(READ "${ICON}" icon_text)
file(STRINGS "${LOGO}" logo_lines REGEX "<path")
foreach(line ${logo_lines})
  string(STRIP "${line}" drawn_path)
  string(FIND "${icon_text}" "${drawn_path}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the icon ${ICON} lacks the logo's ${drawn_path}")
  endif()
endforeach()
foreach(size 32 128 256)
  set(drawn "${STAGE}/../icon-${size}.png")
  execute_process(COMMAND rsvg-convert --width=${size} --height=${size} --keep-aspect-ratio
                          --output "${drawn}" "${ICON}" RESULT_VARIABLE status)
  file(SHA256 "${drawn}" drawn_digest)
  file(SHA256 "${STAGE}/share/icons/hicolor/${size}x${size}/apps/ferrolink.png" png_digest)
  if(NOT status EQUAL 0 OR NOT drawn_digest STREQUAL png_digest)
    message(FATAL_ERROR "the ${size}x${size} icon is not drawn from ${ICON}")
  endif()
endforeach()

# The menu lists the program under both of its main categories; the validator's hint that it
# may then appear twice is the only word it may say.
execute_process(COMMAND desktop-file-validate "${STAGE}/${DESKTOP_FILE}"
  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
string(REPLACE "${STAGE}/${DESKTOP_FILE}: hint: value \"Development;Utility;\" for key \"Categories\" in group \"Desktop Entry\" contains more than one main category; application might appear more than once in the application menu\n"
       "" said "${said}")
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate ${DESKTOP_FILE}: ${status}\n${said}")
endif()
file(READ "${STAGE}/${DESKTOP_FILE}" entry)
string(FIND "${entry}" "\nCategories=Development;Utility;\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${DESKTOP_FILE} lacks the line Categories=Development;Utility;:\n${entry}")
endif()

# The manual page is the program's own help, for section 1, and man can render it.
set(manual "${STAGE}/share/man/man1/ferrolink.1.gz")
execute_process(COMMAND gzip -dc "${manual}" RESULT_VARIABLE status OUTPUT_VARIABLE page)
if(NOT status EQUAL 0 OR NOT page MATCHES "\n\\.TH FERROLINK \"1\" ")
  message(FATAL_ERROR "${manual} is not a compressed manual page for section 1:\n${page}")
endif()
execute_process(COMMAND env MANWIDTH=200 man -l "${manual}" RESULT_VARIABLE status
  OUTPUT_VARIABLE rendered ERROR_VARIABLE rendered)
if(NOT status EQUAL 0 OR NOT rendered MATCHES "ferrolink - connect AI coding clients to an API relay station")
  message(FATAL_ERROR "man -l ${manual}: ${status}\n${rendered}")
endif()
# Each command the help lists, with its line of explanation.
execute_process(COMMAND env LC_ALL=C.UTF-8 "${STAGE}/bin/ferrolink" --help OUTPUT_VARIABLE help)
string(REGEX MATCHALL "\n  [a-z]+  +[^\n]+" commands "${help}")
if(NOT commands)
  message(FATAL_ERROR "ferrolink --help lists no command:\n${help}")
endif()
foreach(command ${commands})
  string(REGEX REPLACE "^\n  [a-z]+  +" "" explanation "${command}")
  string(FIND "${rendered}" "${explanation}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page lacks \"${explanation}\" of ferrolink --help:\n${rendered}")
  endif()
endforeach()

file(STRINGS "${STAGE}/share/doc/ferrolink/copyright" copyright)
list(GET copyright 0 format)
if(NOT format STREQUAL "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
  message(FATAL_ERROR "share/doc/ferrolink/copyright is not in Debian's copyright format: ${format}")
endif()
message(STATUS "icons drawn from ${ICON}; desktop file, manual page and copyright file valid")
