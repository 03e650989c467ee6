# The layers are reached as "<layer>/Header.h" ("client/DataApiClient.h", "core/AppStore.h",
# "ui/platform/Popover.h"). Each layer library exports an include folder of its own that holds
# only a link to its source folder, so a target sees exactly the layers it links: ui links core,
# core links client PRIVATE, and a ui file that includes a client header does not compile.
function(tarnwick_layer_includes target layer)
  set(root "${PROJECT_BINARY_DIR}/layers/${layer}")
  if(NOT EXISTS "${root}/${layer}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${layer}" "${root}/${layer}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# Builds every public header of a layer on its own, in a file of its own, for a target that links
# only that layer: a header that leans on an include it does not make, or on a layer the target
# cannot see (a client header in core), fails the normal build. Headers under internal/ are the
# layer's own business and are left out.
function(tarnwick_check_public_headers target layer)
  get_target_property(sources ${target} SOURCES)
  set(units "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.h$" AND NOT source MATCHES "^internal/")
      string(MAKE_C_IDENTIFIER "${source}" name)
      set(unit "${CMAKE_CURRENT_BINARY_DIR}/public_headers/${name}.cpp")
      file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${layer}/${source}\"\n")
      list(APPEND units "${unit}")
    endif()
  endforeach()
  add_library(${target}_public_headers OBJECT ${units})
  target_link_libraries(${target}_public_headers PRIVATE ${target} tarnwick_options)
  set_target_properties(${target}_public_headers PROPERTIES AUTOMOC OFF)
endfunction()
