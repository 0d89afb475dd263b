# The Linux install layout and the Debian package (CPack; scripts/package.sh builds it):
#   /usr/lib/qirano-ai-os/qirano-ai-os      the executable, with backend/ beside it when QIRANO_PACKAGE_BACKEND_DIR
#                                            names one (the first place the shell looks for its backend)
#   /usr/bin/qirano-ai-os                   a symbolic link to it
#   /usr/share/applications/com.qirano.aios.desktop, /usr/share/metainfo/com.qirano.aios.metainfo.xml
#   /usr/share/icons/hicolor/<n>x<n>/apps/com.qirano.aios.png
#   /usr/share/doc/qirano-ai-os/copyright, changelog.gz; /usr/share/man/man1/qirano-ai-os.1.gz
include(GNUInstallDirs)
set(QIRANO_APP_ID com.qirano.aios)
set(QIRANO_PACKAGING ${PROJECT_SOURCE_DIR}/packaging/linux)
set(QIRANO_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)
# Not CMAKE_INSTALL_LIBDIR: on Debian that is the multiarch folder, for libraries only.
set(_libexec lib/qirano-ai-os)
# Debian's modes: 755 for folders and programs, 644 for everything else.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS qirano-ai-os RUNTIME DESTINATION ${_libexec})
file(MAKE_DIRECTORY ${QIRANO_PACKAGE_FILES})
file(CREATE_LINK ../lib/qirano-ai-os/qirano-ai-os ${QIRANO_PACKAGE_FILES}/qirano-ai-os SYMBOLIC)
install(FILES ${QIRANO_PACKAGE_FILES}/qirano-ai-os DESTINATION ${CMAKE_INSTALL_BINDIR})

if(QIRANO_PACKAGE_BACKEND_DIR)
  if(NOT EXISTS ${QIRANO_PACKAGE_BACKEND_DIR}/dashboard_server.py)
    message(FATAL_ERROR "QIRANO_PACKAGE_BACKEND_DIR: no dashboard_server.py in ${QIRANO_PACKAGE_BACKEND_DIR}")
  endif()
  install(DIRECTORY ${QIRANO_PACKAGE_BACKEND_DIR}/ DESTINATION ${_libexec}/backend
          PATTERN __pycache__ EXCLUDE PATTERN "*.pyc" EXCLUDE)
endif()

# The release date the metadata and the changelog state: the commit's, so that a rebuild makes the same package.
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct OUTPUT_VARIABLE _epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT _epoch MATCHES "^[0-9]+$")
  string(TIMESTAMP _epoch "%s" UTC)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${_epoch})
string(TIMESTAMP QIRANO_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QIRANO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${QIRANO_PACKAGING}/${QIRANO_APP_ID}.metainfo.xml ${QIRANO_PACKAGE_FILES}/${QIRANO_APP_ID}.metainfo.xml
               @ONLY)
configure_file(${QIRANO_PACKAGING}/changelog.in ${QIRANO_PACKAGE_FILES}/changelog @ONLY)
find_program(QIRANO_GZIP gzip REQUIRED)
find_program(QIRANO_PYTHON3 NAMES python3 REQUIRED)

# The icons in every size the icon generator draws, and the changelog as Debian keeps it (gzip -9n).
add_custom_command(OUTPUT ${QIRANO_PACKAGE_FILES}/changelog.gz
  COMMAND ${QIRANO_GZIP} -9nc ${QIRANO_PACKAGE_FILES}/changelog > ${QIRANO_PACKAGE_FILES}/changelog.gz
  DEPENDS ${QIRANO_PACKAGE_FILES}/changelog VERBATIM)
add_custom_command(OUTPUT ${QIRANO_PACKAGE_FILES}/qirano-ai-os.1.gz
  COMMAND ${QIRANO_GZIP} -9nc ${QIRANO_PACKAGING}/qirano-ai-os.1 > ${QIRANO_PACKAGE_FILES}/qirano-ai-os.1.gz
  DEPENDS ${QIRANO_PACKAGING}/qirano-ai-os.1 VERBATIM)
add_custom_command(OUTPUT ${QIRANO_PACKAGE_FILES}/hicolor.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QIRANO_PACKAGE_FILES}/hicolor
  COMMAND ${QIRANO_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/icongen/icongen.py --hicolor ${QIRANO_APP_ID}
          --out ${QIRANO_PACKAGE_FILES}/hicolor
  COMMAND ${CMAKE_COMMAND} -E touch ${QIRANO_PACKAGE_FILES}/hicolor.stamp
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/icongen/icongen.py ${PROJECT_SOURCE_DIR}/tools/icongen/artwork.py VERBATIM)
add_custom_target(qirano_package_files ALL
  DEPENDS ${QIRANO_PACKAGE_FILES}/changelog.gz ${QIRANO_PACKAGE_FILES}/qirano-ai-os.1.gz
          ${QIRANO_PACKAGE_FILES}/hicolor.stamp)

install(FILES ${QIRANO_PACKAGING}/${QIRANO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QIRANO_PACKAGE_FILES}/${QIRANO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${QIRANO_PACKAGE_FILES}/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${QIRANO_PACKAGING}/copyright ${QIRANO_PACKAGE_FILES}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qirano-ai-os)
install(FILES ${QIRANO_PACKAGE_FILES}/qirano-ai-os.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qirano-ai-os)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QIRANO AI OS developers")
set(CPACK_PACKAGE_CONTACT "QIRANO AI OS developers <developers@qirano.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop window and island bar for the local QIRANO AI OS app")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "QIRANO AI OS shows its local web app, served by a Python program on this\ncomputer, in a frameless desktop window and a transparent island bar, with\na tray icon and a hot key.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The backend's interpreter; the libraries' packages come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS python3)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
