# Fonts are copied from their Debian packages at configure time (point the cache variables elsewhere
# for a Windows build), so no multi-megabyte binary lives in git. Images come from assets/image.
# The text font stands in for "Oppo": CJK and Latin in one font, as Oppo has them (the Droid-derived
# WenQuanYi Micro Hei; Droid Sans Fallback alone has no Latin letters, which then came from a system
# font, with font engines and fallback queries of their own at every size).
find_file(YANQI_OPPO_FONT wqy-microhei.ttc
  PATHS /usr/share/fonts/truetype/wqy NO_DEFAULT_PATH
  DOC "TrueType CJK and Latin font (or collection) shipped as font/oppo.ttf")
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

# The theme library embeds these (src/theme) from this resource list.
set(_qrc "<RCC>\n  <qresource prefix=\"/\">\n")
foreach(f ${_files})
  file(RELATIVE_PATH _alias "${_assets}" "${f}")
  string(APPEND _qrc "    <file alias=\"${_alias}\">${f}</file>\n")
endforeach()
string(APPEND _qrc "  </qresource>\n</RCC>\n")
set(YANQI_ASSET_QRC "${_assets}/yanqi_assets.qrc")
file(CONFIGURE OUTPUT "${YANQI_ASSET_QRC}" CONTENT "${_qrc}")
