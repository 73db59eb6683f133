# How the tools link the C++ runtime. They start in a few milliseconds, and on
# a short run binding the shared libstdc++ is a good part of their own cost,
# so by default it is linked in statically. Distribution packages, which ship
# the shared runtime anyway, turn this off.
option(TRELKA_STATIC_LIBSTDCXX "Link the C++ runtime into the tools statically" ON)
add_library(tool_runtime INTERFACE)
if(TRELKA_STATIC_LIBSTDCXX)
  target_link_options(tool_runtime INTERFACE -static-libstdc++ -static-libgcc)
endif()
