# Adds every direct subfolder of the current folder that has a CMakeLists.txt, less those named
# after EXCEPT.
function(vexilo_add_subfolders)
  cmake_parse_arguments(S "" "" "EXCEPT" ${ARGN})
  file(GLOB _lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _lists)
  foreach(_l IN LISTS _lists)
    get_filename_component(_d ${_l} DIRECTORY)
    if(_d IN_LIST S_EXCEPT)
      continue()
    endif()
    add_subdirectory(${_d})
  endforeach()
endfunction()

# A library made of the .cpp/.h files of its folder, less those given after EXCLUDE.
function(vexilo_folder_library name)
  cmake_parse_arguments(L "" "" "EXCLUDE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(L_EXCLUDE)
    list(REMOVE_ITEM _src ${L_EXCLUDE})
  endif()
  add_library(${name} STATIC ${_src})
endfunction()
