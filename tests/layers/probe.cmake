# Builds one layer probe target and checks the outcome: EXPECTED=builds wants a clean build;
# EXPECTED=missing wants the build to fail with the compiler saying HEADER is not found (any other
# failure is a broken probe, not a kept layer).
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REPLACE "." "\\." header_pattern "${HEADER}")
if(EXPECTED STREQUAL "builds")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TARGET} including ${HEADER} should build but failed:\n${output}")
  endif()
  message(STATUS "${TARGET}: ${HEADER} reachable, builds")
elseif(EXPECTED STREQUAL "missing")
  if(result EQUAL 0)
    message(FATAL_ERROR "${TARGET} including ${HEADER} built: the header is reachable across the layer")
  endif()
  # g++: "fatal error: Umain.h: No such file or directory"; clang: "fatal error: 'Umain.h' file not found"
  if(NOT output MATCHES "${header_pattern}: No such file or directory" AND
     NOT output MATCHES "'${header_pattern}' file not found")
    message(FATAL_ERROR "${TARGET} failed, but not for want of ${HEADER}:\n${output}")
  endif()
  message(STATUS "${TARGET}: ${HEADER} not found, as it must be")
else()
  message(FATAL_ERROR "EXPECTED must be builds or missing, not '${EXPECTED}'")
endif()
