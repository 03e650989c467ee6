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
