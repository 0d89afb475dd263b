# One static library per source folder, each seeing only its own headers and those of the layers it uses.
#
# qirano_layer(<target> FOLDER <folder under src/> [USES <layer targets...>] [LINKS <other targets...>]
#              [SOURCES <files...>])
#
# The library compiles against a view of src/ made of links to the headers of its own folder and of every
# folder below it (through USES, transitively), so an include of a header from a folder above, or from a
# sibling it does not use, fails to compile. A generated file includes each of the folder's own headers, so a
# header is checked even when no source of its folder includes it. scripts/check_layers.py checks the same
# direction over the sources as text, for the test command.
function(qirano_layer target)
  cmake_parse_arguments(L "" "FOLDER" "USES;LINKS;SOURCES" ${ARGN})
  set(folders ${L_FOLDER})
  foreach(lower IN LISTS L_USES)
    get_target_property(lower_folders ${lower} QIRANO_LAYER_FOLDERS)
    list(APPEND folders ${lower_folders})
  endforeach()
  list(REMOVE_DUPLICATES folders)

  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${view})
  foreach(folder IN LISTS folders)
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    file(MAKE_DIRECTORY ${view}/include/${folder})
    foreach(header IN LISTS headers)
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${view}/include/${folder}/${name} SYMBOLIC)
    endforeach()
  endforeach()

  file(GLOB own_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${L_FOLDER}/*.h)
  set(check "// Generated: every header of src/${L_FOLDER}, compiled with only the layers it may use.\n")
  foreach(header IN LISTS own_headers)
    get_filename_component(name ${header} NAME)
    string(APPEND check "#include \"${L_FOLDER}/${name}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${view}/headers_check.cpp CONTENT "${check}")

  add_library(${target} STATIC ${L_SOURCES} ${view}/headers_check.cpp)
  target_include_directories(${target} PRIVATE ${view}/include)
  target_link_libraries(${target} PUBLIC ${L_USES} ${L_LINKS})
  set_target_properties(${target} PROPERTIES QIRANO_LAYER_FOLDERS "${folders}")
endfunction()
