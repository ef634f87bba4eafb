# Compile options shared by every target of the project.
add_library(yanqi_options INTERFACE)
target_compile_definitions(yanqi_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_KEYWORDS QT_NO_FOREACH
  QT_NO_CAST_TO_ASCII QT_USE_QSTRINGBUILDER)
target_compile_options(yanqi_options INTERFACE -Wall -Wextra -Wshadow)
if(YANQI_WERROR)
  target_compile_options(yanqi_options INTERFACE -Werror)
endif()
if(YANQI_SANITIZE)
  # Every target, tests and the reference service included; undefined behaviour stops the program.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# yanqi_add_library(<name> SOURCES ... [DEPS ...]): one static library per subsystem folder.
# Its folder is its public include folder.
function(yanqi_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC yanqi_options ${ARG_DEPS})
endfunction()
