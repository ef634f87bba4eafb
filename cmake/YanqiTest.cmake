# yanqi_add_test(<name> SOURCES ... LIBS ... [TIMEOUT s] [SERVICE]):
# one QtTest executable run offscreen under CTest with isolated standard paths.
# SERVICE makes the test need the reference service fixture (see server/).
function(yanqi_add_test name)
  cmake_parse_arguments(ARG "SERVICE" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE yanqi_options Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "QT_LOGGING_RULES=qt.qpa.*=false"
    "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-runtime")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
  if(ARG_SERVICE)
    if(COMMAND yanqi_use_reference_service)
      yanqi_use_reference_service(${name})
    else()
      message(FATAL_ERROR "${name} needs the reference service fixture, which is not defined")
    endif()
  endif()
endfunction()
