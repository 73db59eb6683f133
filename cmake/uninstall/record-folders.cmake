# Runs at install time, first: notes in trelka_made_folders, deepest first,
# the folders of trelka_install_folders (relative to the prefix) that are not
# there yet. The install runs this and the rules after it as one script.
set(trelka_made_folders "")
foreach(folder IN LISTS trelka_install_folders)
  cmake_path(APPEND CMAKE_INSTALL_PREFIX "${folder}" OUTPUT_VARIABLE path)
  cmake_path(NORMAL_PATH path)
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  if(NOT IS_DIRECTORY "$ENV{DESTDIR}${path}")
    list(PREPEND trelka_made_folders "${path}")
  endif()
endforeach()
