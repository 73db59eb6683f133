# An install from source that can be undone exactly: with
# TRELKA_UNINSTALL_SCRIPT, `cmake --install` also writes DOCDIR/uninstall.sh,
# which removes the files the install made and then the folders that were not
# there before it, deepest first, never one above the prefix; a later install
# into the same prefix keeps the folders an earlier one made. A
# distribution's package manager does that itself: the packages leave it out.
option(TRELKA_UNINSTALL_SCRIPT "Install DOCDIR/uninstall.sh, which undoes the install" OFF)

# Before anything is installed: which folders the install will make.
function(trelka_record_folders)
  if(NOT TRELKA_UNINSTALL_SCRIPT)
    return()
  endif()
  # Each folder the install puts files in, after every folder between it and
  # the prefix ("." is the prefix itself).
  set(folders .)
  foreach(folder ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR})
    set(path .)
    string(REPLACE "/" ";" parts "${folder}")
    foreach(part IN LISTS parts)
      string(APPEND path "/${part}")
      list(APPEND folders "${path}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  install(CODE "set(trelka_install_folders \"${folders}\")")
  install(CODE "set(trelka_uninstall_script \"${CMAKE_INSTALL_DOCDIR}/uninstall.sh\")")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/uninstall/record-folders.cmake)
endfunction()

# After everything: the script, from the files installed and the folders made.
function(trelka_write_uninstall_script)
  if(NOT TRELKA_UNINSTALL_SCRIPT)
    return()
  endif()
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/uninstall/write-script.cmake)
endfunction()
