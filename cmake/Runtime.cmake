# How the tools are linked. By default as a distribution links them, against
# the shared libraries, which get their security updates. They start in about
# a millisecond, and on a short run the dynamic loader (binding libc and the
# C++ runtime) is a good part of their own cost, so the presets link them
# statically, as position-independent executables (-static-pie), which keeps
# address randomisation. Where the C library has no static-pie support, only
# the C++ runtime is linked in.
option(TRELKA_STATIC "Link the tools statically (static-pie)" OFF)
add_library(tool_runtime INTERFACE)
if(TRELKA_STATIC)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("#include <cstdio>\nint main() { return std::puts(\"\") < 0; }"
                            TRELKA_HAS_STATIC_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(TRELKA_HAS_STATIC_PIE)
    target_link_options(tool_runtime INTERFACE -static-pie)
  else()
    message(STATUS "No static-pie support: linking only the C++ runtime statically")
    target_link_options(tool_runtime INTERFACE -static-libstdc++ -static-libgcc)
  endif()
endif()
