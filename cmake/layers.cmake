# The show's layers as libraries, each seeing only the layers below it.
#
# quill_layer(<folder> SOURCES <files...> [BELOW <folders...>])
# Makes quill_<folder>, a static library of the folder's sources. Its users
# include its headers as "<folder>/name.h", through an include root that
# holds the folder alone (build/layers/<folder>/<folder> is a link to it).
# It links the layers named BELOW, and so sees their headers, and no others:
# a header of a higher layer is simply not there, and an #include of one
# fails to compile.
function(quill_layer folder)
  cmake_parse_arguments(L "" "" "SOURCES;BELOW" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  add_library(quill_${folder} STATIC ${L_SOURCES})
  target_include_directories(quill_${folder} PUBLIC ${root})
  target_compile_options(quill_${folder} PRIVATE ${QUILL_WARNINGS})
  foreach(below IN LISTS L_BELOW)
    target_link_libraries(quill_${folder} PUBLIC quill_${below})
  endforeach()
endfunction()
