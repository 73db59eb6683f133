# One place for the warning flags; every target links project_warnings.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(TRELKA_WERROR)
  target_compile_options(project_warnings INTERFACE -Werror)
endif()
