# The run path of the programs that link libwqx and libwqxbench (wqxtool, quelbrin).
#
# Installed, they find the libraries in the prefix's library folder ($ORIGIN/../<libdir>)
# unless WQX_INSTALL_RPATH is off. In the build tree the programs sit in a folder beside
# lib/, so where the library folder is plain "lib" the installed run path is the tree's
# too: nothing is rewritten at install, and the tree's run path carries none of the
# padding for a rewrite (an empty entry, which made every start look for the C++ runtime
# in the current folder first).
function(wqx_tool_run_path target)
  set_target_properties(${target} PROPERTIES
    INSTALL_RPATH "$<$<BOOL:${WQX_INSTALL_RPATH}>:$ORIGIN/../${CMAKE_INSTALL_LIBDIR}>")
  if(WQX_INSTALL_RPATH AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  endif()
endfunction()
