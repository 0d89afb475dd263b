# The WebView2 SDK for the Windows build: its headers and the x64 loader, version 1.0.3351.48, never kept in this
# tree. QIRANO_WEBVIEW2_SDK names a folder holding the package's include/ and x64/ (the layout of its
# build/native folder); left empty, the package is downloaded from the NuGet gallery. Either way every file is
# checked against its known SHA-256 before use.
#
# Gives: the interface target qirano_webview2_sdk (the headers, as system headers) and QIRANO_WEBVIEW2_LOADER
# (the loader DLL, installed beside the executable).

set(QIRANO_WEBVIEW2_VERSION 1.0.3351.48)
set(QIRANO_WEBVIEW2_SDK "" CACHE PATH "Folder with the WebView2 SDK's include/ and x64/ (empty: download it)")
set(QIRANO_WEBVIEW2_PACKAGE_URL
    https://www.nuget.org/api/v2/package/Microsoft.Web.WebView2/${QIRANO_WEBVIEW2_VERSION}
    CACHE STRING "Where the WebView2 SDK package is downloaded from when QIRANO_WEBVIEW2_SDK is empty")

set(webview2_files
  include/WebView2.h 603ad125cf640a26ceaf018700c5764b8897923be46503effd4e153a1e9feeb0
  include/WebView2EnvironmentOptions.h 8bc5aeab53efd8315049642c9d884e69dad135760af960de75e80df7782944c1
  x64/WebView2Loader.dll 2d64a312551930dc56612cf358fcfd23133c0596a88c3ec1c467c392ff00b493)

if(QIRANO_WEBVIEW2_SDK)
  set(webview2_root ${QIRANO_WEBVIEW2_SDK})
else()
  set(package ${CMAKE_BINARY_DIR}/third_party/webview2-${QIRANO_WEBVIEW2_VERSION}.nupkg)
  set(webview2_unpacked ${CMAKE_BINARY_DIR}/third_party/webview2-${QIRANO_WEBVIEW2_VERSION})
  if(NOT EXISTS ${webview2_unpacked}/build/native/include/WebView2.h)
    message(STATUS "Downloading the WebView2 SDK ${QIRANO_WEBVIEW2_VERSION}")
    file(DOWNLOAD ${QIRANO_WEBVIEW2_PACKAGE_URL} ${package} STATUS download_status TLS_VERIFY ON)
    list(GET download_status 0 download_code)
    if(NOT download_code EQUAL 0)
      message(FATAL_ERROR "Cannot download the WebView2 SDK (${download_status}); set QIRANO_WEBVIEW2_SDK to a folder "
                          "holding its include/ and x64/")
    endif()
    file(ARCHIVE_EXTRACT INPUT ${package} DESTINATION ${webview2_unpacked} PATTERNS LICENSE.txt build/native/include/*
         build/native/x64/*)
  endif()
  set(webview2_root ${webview2_unpacked}/build/native)
endif()

while(webview2_files)
  list(POP_FRONT webview2_files file expected)
  if(NOT EXISTS ${webview2_root}/${file})
    message(FATAL_ERROR "The WebView2 SDK at ${webview2_root} has no ${file}")
  endif()
  file(SHA256 ${webview2_root}/${file} actual)
  if(NOT actual STREQUAL expected)
    if(NOT QIRANO_WEBVIEW2_SDK)
      # Never used, and downloaded again by the next configure.
      file(REMOVE_RECURSE ${webview2_unpacked} ${package})
    endif()
    message(FATAL_ERROR "${webview2_root}/${file} is not the one of WebView2 SDK ${QIRANO_WEBVIEW2_VERSION} "
                        "(SHA-256 ${actual}, expected ${expected})")
  endif()
endwhile()

add_library(qirano_webview2_sdk INTERFACE IMPORTED)
set(webview2_includes ${webview2_root}/include)
if(MINGW)
  # The SDK's header includes EventToken.h, which MinGW-w64 spells eventtoken.h: a forwarding header, for file
  # systems that tell the two apart.
  set(webview2_shim ${CMAKE_BINARY_DIR}/third_party/webview2-shim)
  file(CONFIGURE OUTPUT ${webview2_shim}/EventToken.h CONTENT "#include <eventtoken.h>\n")
  list(APPEND webview2_includes ${webview2_shim})
endif()
set_target_properties(qirano_webview2_sdk PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${webview2_includes}"
                                                     INTERFACE_INCLUDE_DIRECTORIES "${webview2_includes}")
set(QIRANO_WEBVIEW2_LOADER ${webview2_root}/x64/WebView2Loader.dll)
