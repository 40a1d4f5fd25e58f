# Where the C++ runtime of the installed programs and libraries lives.
#
# Loading libstdc++.so and binding its own names costs every start of a program more than
# wqxtool's own work for a short command. With WQX_STATIC_RUNTIME the objects carry the
# runtime instead, so that no libstdc++.so is loaded by wqxtool:
# - libwqx has a private copy: its callers see only C entry points, its version script
#   keeps every other name local, and no C++ object or exception passes an entry point.
# - wqxtool carries the one runtime that it and libwqxbench share. libwqxbench's interface
#   is C++ (strings, paths, vectors and exceptions pass between the two), so it has no
#   runtime of its own and uses the one of the program that loads it: wqxtool's, which the
#   linker exports for just the names libwqxbench uses, or libstdc++.so in quelbrin, which
#   Qt loads anyway. One runtime means one heap of the runtime, one exception state and
#   one set of type names on both sides of that interface.
# - The unwinder (libgcc_s) stays shared: one for every object of the process.
# Debug, sanitized and fuzz builds keep the shared runtime, which the sanitizers expect.
set(wqx_static_runtime_default OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT WQX_SANITIZE AND NOT WQX_FUZZ
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(wqx_static_runtime_default ON)
endif()
option(WQX_STATIC_RUNTIME "Link the C++ runtime into wqxtool and libwqx instead of loading libstdc++.so"
       ${wqx_static_runtime_default})
if(WQX_STATIC_RUNTIME AND WQX_SANITIZE)
  message(FATAL_ERROR "WQX_STATIC_RUNTIME and WQX_SANITIZE do not mix: the sanitizers expect the shared runtime")
endif()

# An object that carries a copy of the runtime: a program, or a library that exports no
# C++ name.
function(wqx_carry_runtime target)
  if(WQX_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++)
  endif()
endfunction()

# A library with a C++ interface: it uses the runtime of the program that loads it. The
# compiler's default libraries but libstdc++ are named again.
function(wqx_borrow_runtime target)
  if(WQX_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -nodefaultlibs)
    target_link_libraries(${target} PRIVATE m gcc_s c gcc)
  endif()
endfunction()
