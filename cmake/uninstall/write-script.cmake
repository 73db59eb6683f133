# Runs at install time, last: writes PREFIX/trelka_uninstall_script, a shell
# script that removes every file the install made (itself included), then
# the folders of trelka_made_folders that are empty by then, deepest first.
# Paths are those of the installed system, as the manifest has them: without
# DESTDIR.
set(script "${CMAKE_INSTALL_PREFIX}/${trelka_uninstall_script}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${script}")

# A path as the shell reads it back, in single quotes.
function(quoted path out)
  string(REPLACE "'" "'\\''" path "${path}")
  set(${out} "'${path}'" PARENT_SCOPE)
endfunction()

set(text "#!/bin/sh\n# Removes what the install made under ${CMAKE_INSTALL_PREFIX}: its files, then the\n# folders that were not there before it, if nothing else is in them.\n")
foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  quoted("${path}" path)
  string(APPEND text "rm -f -- ${path}\n")
endforeach()
foreach(folder IN LISTS trelka_made_folders)
  quoted("${folder}" folder)
  string(APPEND text "rmdir -- ${folder} 2>/dev/null\n")
endforeach()
file(WRITE "$ENV{DESTDIR}${script}" "${text}exit 0\n")
message(STATUS "Installing: $ENV{DESTDIR}${script}")
