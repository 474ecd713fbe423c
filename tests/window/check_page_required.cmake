# Configures the project with a page directory that holds no page: configuring must stop and
# say how to build the page, not embed a placeholder behind the user's back.
# cmake -DSOURCE_DIR=<source> -DBUILD_DIR=<scratch> -P check_page_required.cmake
file(REMOVE_RECURSE "${BUILD_DIR}")
file(MAKE_DIRECTORY "${BUILD_DIR}/no-page")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${BUILD_DIR}/build" -G Ninja
                        -DFERROLINK_WEB_DIST=${BUILD_DIR}/no-page -DFERROLINK_BENCH=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE "${BUILD_DIR}")
if(status EQUAL 0)
  message(FATAL_ERROR "configuring without a page succeeded:\n${output}")
endif()
foreach(wanted "The page is not built" "web/build.sh" "-DFERROLINK_PAGE_PLACEHOLDER=ON")
  string(FIND "${output}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the message does not say \"${wanted}\":\n${output}")
  endif()
endforeach()
message(STATUS "configuring without a page stops and says how to build it")
