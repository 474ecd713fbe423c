# Installs the build into a staging directory and checks that every listed file is there.
# cmake -DBUILD_DIR=<build> -DSTAGE=<dir> -DFILES=<a;b;...> -P check_install.cmake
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
