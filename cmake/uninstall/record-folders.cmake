# Runs at install time, first: notes in trelka_made_folders, deepest first,
# the folders of trelka_install_folders (relative to the prefix) that are not
# there yet, and those that the uninstall script of an earlier install into
# the same prefix would remove: that install made them, and a second one
# finds them there. The install runs this and the rules after it as one
# script.
set(made "")
foreach(folder IN LISTS trelka_install_folders)
  cmake_path(APPEND CMAKE_INSTALL_PREFIX "${folder}" OUTPUT_VARIABLE path)
  cmake_path(NORMAL_PATH path)
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  if(NOT IS_DIRECTORY "$ENV{DESTDIR}${path}")
    list(APPEND made "${path}")
  endif()
endforeach()
set(earlier "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${trelka_uninstall_script}")
if(EXISTS "${earlier}")
  file(STRINGS "${earlier}" removals REGEX "^rmdir -- '.*' 2>/dev/null$")
  foreach(line IN LISTS removals)
    string(REGEX REPLACE "^rmdir -- '(.*)' 2>/dev/null$" "\\1" path "${line}")
    string(REPLACE "'\\''" "'" path "${path}")
    list(APPEND made "${path}")
  endforeach()
endif()
list(REMOVE_DUPLICATES made)
# Deepest first: a folder's path is longer than its parent's.
set(keyed "")
foreach(path IN LISTS made)
  string(LENGTH "${path}" length)
  math(EXPR length "100000 + ${length}")
  list(APPEND keyed "${length}|${path}")
endforeach()
list(SORT keyed ORDER DESCENDING)
set(trelka_made_folders "")
foreach(entry IN LISTS keyed)
  string(REGEX REPLACE "^[0-9]+\\|" "" path "${entry}")
  list(APPEND trelka_made_folders "${path}")
endforeach()
