# Compiles the default icon images of assets/ into the core: each raw RGBA file becomes a byte array in a
# generated source, so the shell never reads them at run time. Editing an image re-runs this at the next build.
function(qirano_embed_rgba var file size)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR expected "${size} * ${size} * 4 * 2")
  if(NOT digits EQUAL expected)
    message(FATAL_ERROR "${file}: expected ${size}x${size} RGBA (${expected} hex digits), found ${digits}")
  endif()
  string(REGEX REPLACE "(..)" "0x\\1," hex "${hex}")
  string(REPEAT "0x..," 16 row)  # CMake regexes have no {n} repetition
  string(REGEX REPLACE "(${row})" "\\1\n  " hex "${hex}")
  string(STRIP "${hex}" hex)
  set(${var} "${hex}" PARENT_SCOPE)
endfunction()

set(QIRANO_ASSETS_DIR ${PROJECT_SOURCE_DIR}/assets)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${QIRANO_ASSETS_DIR}/default_window_64.rgba ${QIRANO_ASSETS_DIR}/default_tray_32.rgba)
qirano_embed_rgba(QIRANO_WINDOW_64 ${QIRANO_ASSETS_DIR}/default_window_64.rgba 64)
qirano_embed_rgba(QIRANO_TRAY_32 ${QIRANO_ASSETS_DIR}/default_tray_32.rgba 32)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/default_icons_data.cpp @ONLY CONTENT [[
// Generated from assets/default_window_64.rgba and assets/default_tray_32.rgba by src/ui/default_icons.cmake.
#include <cstdint>

namespace qirano::default_icon_data {

extern const std::uint8_t WINDOW_64[];
extern const std::uint8_t TRAY_32[];

const std::uint8_t WINDOW_64[64 * 64 * 4] = {
  @QIRANO_WINDOW_64@
};

const std::uint8_t TRAY_32[32 * 32 * 4] = {
  @QIRANO_TRAY_32@
};

}  // namespace qirano::default_icon_data
]])

target_sources(qirano_ui PRIVATE default_icons.cpp ${CMAKE_CURRENT_BINARY_DIR}/default_icons_data.cpp)
