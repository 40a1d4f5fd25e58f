# The header-only dependencies of a cross build, from the build machine's packages:
# each package's own folder is linked into the build tree, so that the target sees those
# headers and none of the build machine's C library.
set(wqx_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${wqx_host_headers})
foreach(entry IN ITEMS "nlohmann_json::nlohmann_json=nlohmann" "CLI11::CLI11=CLI")
  string(REPLACE "=" ";" entry ${entry})
  list(GET entry 0 target)
  list(GET entry 1 folder)
  if(NOT EXISTS ${WQX_HOST_INCLUDE_DIR}/${folder})
    message(FATAL_ERROR "${WQX_HOST_INCLUDE_DIR}/${folder} not found: scripts/setup installs it")
  endif()
  file(CREATE_LINK ${WQX_HOST_INCLUDE_DIR}/${folder} ${wqx_host_headers}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${wqx_host_headers})
endforeach()
