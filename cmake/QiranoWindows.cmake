# What a Windows build needs beyond the compiler: a self-contained executable and the third-party headers.
#
# Cross-built on Debian, nlohmann/json and GoogleTest come from Debian's packages (the header folder of
# nlohmann-json3-dev, the sources of googletest), never from a copy in this tree. A native Windows build (MSVC or
# MinGW) finds them as installed CMake packages instead (for instance from vcpkg).

if(MINGW)
  # No MinGW runtime DLLs beside the executable: the C++ runtime, libgcc and winpthread are linked in.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
# Wide-character Win32 functions everywhere; the code names the W forms, this keeps the macros in line.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

set(QIRANO_HOST_INCLUDE /usr/include CACHE PATH "Where the host's nlohmann/ header folder is, for a cross build")
find_package(nlohmann_json 3.10 QUIET)
if(NOT nlohmann_json_FOUND)
  if(NOT CMAKE_CROSSCOMPILING OR NOT EXISTS ${QIRANO_HOST_INCLUDE}/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann/json not found: install it as a CMake package, or point QIRANO_HOST_INCLUDE at "
                        "a folder holding nlohmann/json.hpp")
  endif()
  # Only the nlohmann/ folder of the host's headers is seen, never the rest of /usr/include.
  set(view ${CMAKE_BINARY_DIR}/third_party/include)
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${QIRANO_HOST_INCLUDE}/nlohmann ${view}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${view}
                                                                INTERFACE_INCLUDE_DIRECTORIES ${view})
endif()

# GoogleTest for the Windows test programs: from its sources when cross-building, so it matches the compiler.
macro(qirano_windows_gtest)
  set(QIRANO_GTEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources, for a cross build")
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    if(NOT EXISTS ${QIRANO_GTEST_SOURCES}/CMakeLists.txt)
      message(FATAL_ERROR "GoogleTest not found: install it as a CMake package, or point QIRANO_GTEST_SOURCES at "
                          "its sources (Debian: package googletest)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${QIRANO_GTEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(lib gtest gtest_main gmock gmock_main)
      # Third-party code: our warning flags are not its concern.
      if(NOT MSVC)
        target_compile_options(${lib} PRIVATE -w)
      endif()
    endforeach()
  endif()
endmacro()
