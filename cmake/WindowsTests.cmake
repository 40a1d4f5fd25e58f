# The tests of a Windows build: GoogleTest built for the target from its sources (a cross
# build), else the installed one; a cross build runs the test programs under wine, on a
# prefix in the build tree (label `windows`).

if(WQX_GOOGLETEST_SOURCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${WQX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()

# On Windows the tests run as they are.
set(wqx_no_runner OFF)
if(CMAKE_CROSSCOMPILING)
  find_program(WQX_WINE wine)
  find_program(WQX_WINESERVER wineserver)
  if(NOT WQX_WINE OR NOT WQX_WINESERVER)
    message(STATUS "wine not found: the Windows tests are built, not run (scripts/setup installs it)")
    set(wqx_no_runner ON)
  endif()
  set(wqx_wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${wqx_wine_prefix} WINEDEBUG=-all ${WQX_WINE})
endif()
