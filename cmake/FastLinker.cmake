# Links with lld when WQX_FAST_LINKER is on and the compiler accepts -fuse-ld=lld (scripts/setup
# installs it); otherwise the compiler's default linker, unchanged.
if(NOT WQX_FAST_LINKER OR CMAKE_CROSSCOMPILING)
  return()
endif()
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld WQX_HAVE_LLD)
if(WQX_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
