# Builds the Debian package and checks its contents and its dependencies.
# cmake -DBUILD_DIR=<build> -DOUT=<dir> -DDESKTOP_FILE=<name> -P check_deb.cmake
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND cpack -G DEB -B "${OUT}" --config "${BUILD_DIR}/CPackConfig.cmake"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB deb "${OUT}/*.deb")
if(NOT status EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "cpack failed: ${output}")
endif()
execute_process(COMMAND dpkg-deb --field "${deb}" Package Version Section Depends OUTPUT_VARIABLE fields)
execute_process(COMMAND dpkg-deb --contents "${deb}" OUTPUT_VARIABLE contents)
foreach(wanted "Package: ferrolink" "Version: 0.1.6" "Section: utils" "fonts-noto-cjk | fonts-wqy-microhei"
               "libwebkit2gtk-4.1-0" "libgtk-3-0" "libcurl4" "libsecret-1-0 (>= 0.18)")
  string(FIND "${fields}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package's fields lack ${wanted}:\n${fields}")
  endif()
endforeach()
# Each path must be a whole entry of the listing (it ends its line), so that one name cannot
# stand in for another; the two programs must be executable.
function(require_entry path mode)
  string(REGEX REPLACE "([][.+*?^$()|\\])" "\\\\\\1" pattern "${path}")
  if(NOT contents MATCHES "${mode}[^\n]* ${pattern}\n")
    message(FATAL_ERROR "the package lacks ${path}:\n${contents}")
  endif()
endfunction()
foreach(program ./usr/bin/ferrolink ./usr/bin/ferrolink-window)
  require_entry(${program} "-rwxr-xr-x ")
endforeach()
foreach(path "./usr/share/applications/${DESKTOP_FILE}" ./usr/share/doc/ferrolink/copyright
             ./usr/share/doc/ferrolink/licenses/npm-preact.LICENSE
             ./usr/share/icons/hicolor/scalable/apps/ferrolink.svg ./usr/share/doc/ferrolink/licenses/)
  require_entry(${path} "")
endforeach()
message(STATUS "${deb}\n${fields}")
