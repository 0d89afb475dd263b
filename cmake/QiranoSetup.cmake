# The Windows setup program, QIRANO-AI-OS-<version>-setup.exe (target qirano_setup; scripts/package.sh builds it):
# makensis from Debian's nsis over packaging/windows/qirano-ai-os.nsi, with the executable and the WebView2 loader
# of this build, and the backend of QIRANO_PACKAGE_BACKEND_DIR when one is given. The setup's version resource
# states the project's version, as the executable's does.
find_program(QIRANO_MAKENSIS makensis)
if(NOT QIRANO_MAKENSIS)
  message(STATUS "makensis not found: no target qirano_setup (Debian package nsis)")
  return()
endif()

get_filename_component(_webview2_dir ${QIRANO_WEBVIEW2_LOADER} DIRECTORY)
foreach(candidate ${_webview2_dir}/../LICENSE.txt ${_webview2_dir}/../../../LICENSE.txt)
  if(EXISTS ${candidate})
    get_filename_component(QIRANO_WEBVIEW2_LICENSE ${candidate} ABSOLUTE)
    break()
  endif()
endforeach()
if(NOT QIRANO_WEBVIEW2_LICENSE)
  message(FATAL_ERROR "The WebView2 SDK beside ${QIRANO_WEBVIEW2_LOADER} has no LICENSE.txt")
endif()

set(QIRANO_SETUP_DIR ${CMAKE_BINARY_DIR}/setup)
# What the setup installs, the executable without its debugging information.
set(_files ${QIRANO_SETUP_DIR}/files)
find_program(QIRANO_MINGW_STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)
add_custom_command(OUTPUT ${_files}/QIRANO-AI-OS.exe ${_files}/WebView2Loader.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_files}
  COMMAND ${QIRANO_MINGW_STRIP} -o ${_files}/QIRANO-AI-OS.exe $<TARGET_FILE:qirano-ai-os>
  COMMAND ${CMAKE_COMMAND} -E rm -f ${_files}/WebView2Loader.dll
  COMMAND ${CMAKE_COMMAND} -E copy ${QIRANO_WEBVIEW2_LOADER} ${_files}/WebView2Loader.dll
  DEPENDS qirano-ai-os ${QIRANO_WEBVIEW2_LOADER} VERBATIM)
set(QIRANO_SETUP ${QIRANO_SETUP_DIR}/QIRANO-AI-OS-${PROJECT_VERSION}-setup.exe)
# Everything but the version and the output: scripts/test_packages.sh builds an older version from the same files.
set(_setup_args
  -V2 -WX
  "-DAPP_DIR=${_files}"
  "-DWEBVIEW2_LICENSE=${QIRANO_WEBVIEW2_LICENSE}"
  "-DCOPYRIGHT=${PROJECT_SOURCE_DIR}/packaging/linux/copyright"
  "-DICON=${PROJECT_SOURCE_DIR}/assets/qirano-ai-os.ico")
if(QIRANO_PACKAGE_BACKEND_DIR)
  if(NOT EXISTS ${QIRANO_PACKAGE_BACKEND_DIR}/dashboard_server.py)
    message(FATAL_ERROR "QIRANO_PACKAGE_BACKEND_DIR: no dashboard_server.py in ${QIRANO_PACKAGE_BACKEND_DIR}")
  endif()
  list(APPEND _setup_args "-DBACKEND_DIR=${QIRANO_PACKAGE_BACKEND_DIR}")
endif()
list(JOIN _setup_args "\n" _setup_lines)
file(GENERATE OUTPUT ${QIRANO_SETUP_DIR}/makensis-args CONTENT "${_setup_lines}\n")

add_custom_command(OUTPUT ${QIRANO_SETUP}
  COMMAND ${QIRANO_MAKENSIS} ${_setup_args} -DVERSION=${PROJECT_VERSION}
          -DVERSION_NUMBERS=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0
          -DOUTFILE=${QIRANO_SETUP} ${PROJECT_SOURCE_DIR}/packaging/windows/qirano-ai-os.nsi
  DEPENDS ${_files}/QIRANO-AI-OS.exe ${_files}/WebView2Loader.dll ${PROJECT_SOURCE_DIR}/packaging/windows/qirano-ai-os.nsi
          ${PROJECT_SOURCE_DIR}/packaging/linux/copyright ${PROJECT_SOURCE_DIR}/assets/qirano-ai-os.ico
  VERBATIM)
add_custom_target(qirano_setup DEPENDS ${QIRANO_SETUP})
