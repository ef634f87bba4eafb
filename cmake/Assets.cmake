# Fonts are copied from their Debian packages at configure time (point the cache variables elsewhere
# for a Windows build), so no multi-megabyte binary lives in git. Images come from assets/image.
find_file(YANQI_OPPO_FONT DroidSansFallbackFull.ttf
  PATHS /usr/share/fonts/truetype/droid NO_DEFAULT_PATH
  DOC "TrueType CJK font shipped as font/oppo.ttf")
find_file(YANQI_ICON_FONT MaterialIcons-Regular.ttf
  PATHS /usr/share/fonts/truetype/material-design-icons-iconfont NO_DEFAULT_PATH
  DOC "Material Icons font shipped as font/material_icons.ttf")
if(NOT YANQI_OPPO_FONT OR NOT YANQI_ICON_FONT)
  message(FATAL_ERROR "Fonts not found: run scripts/setup, or set YANQI_OPPO_FONT and YANQI_ICON_FONT")
endif()

set(_assets "${CMAKE_BINARY_DIR}/assets")
configure_file("${YANQI_OPPO_FONT}" "${_assets}/font/oppo.ttf" COPYONLY)
configure_file("${YANQI_ICON_FONT}" "${_assets}/font/material_icons.ttf" COPYONLY)
file(GLOB _images CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/image/*.png")
set(_files "${_assets}/font/oppo.ttf" "${_assets}/font/material_icons.ttf")
foreach(img ${_images})
  get_filename_component(_name "${img}" NAME)
  configure_file("${img}" "${_assets}/image/${_name}" COPYONLY)
  list(APPEND _files "${_assets}/image/${_name}")
endforeach()

# Object library, so the resources are registered in every executable that links it.
add_library(yanqi_assets OBJECT)
target_link_libraries(yanqi_assets PUBLIC Qt6::Core)
qt_add_resources(yanqi_assets yanqi_assets PREFIX / BASE "${_assets}"
  FILES ${_files})
