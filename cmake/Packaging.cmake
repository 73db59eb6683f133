# cpack -G DEB: a Debian package of both tools and their man pages. Its
# fields are those of packaging/debian/control, which Debian's own tools
# (autopkgtest) read as well.
file(READ "${PROJECT_SOURCE_DIR}/packaging/debian/control" trelka_control)

# A field of packaging/debian/control, its first stanza holding it: `out`
# gets its first line, `out`_REST its continuation lines, each without the
# leading space.
function(trelka_control_field name out)
  string(REGEX MATCH "(^|\n)${name}: ([^\n]*)((\n [^\n]*)*)" field "${trelka_control}")
  if(NOT field)
    message(FATAL_ERROR "packaging/debian/control has no ${name} field")
  endif()
  set(first "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "\n " "\n" rest "${CMAKE_MATCH_3}")
  string(REGEX REPLACE "^\n" "" rest "${rest}")
  set(${out} "${first}" PARENT_SCOPE)
  set(${out}_REST "${rest}" PARENT_SCOPE)
endfunction()
trelka_control_field(Maintainer maintainer)
trelka_control_field(Section section)
trelka_control_field(Depends depends)
trelka_control_field(Suggests suggests)
trelka_control_field(Description description)

set(CPACK_PACKAGE_NAME trelka)
set(CPACK_PACKAGE_VENDOR "The trelka developers")
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${description}")
set(CPACK_PACKAGE_DESCRIPTION "${description_REST}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "${section}")
# What the tools run (gojq); dpkg-shlibdeps fills in ${shlibs:Depends}, the
# C and C++ runtimes the binaries were linked against.
string(REGEX REPLACE ", *\\$\\{[a-z]+:Depends\\}" "" depends "${depends}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "${suggests}")
set(CPACK_STRIP_FILES ON)
# Debian's documentation rules: the licence as a copyright file in Debian's
# format, and a changelog of Debian's form, both in place of what a plain
# install puts there.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake")
set(CPACK_TRELKA_DEBIAN_DIR "${PROJECT_SOURCE_DIR}/packaging/debian")
set(CPACK_TRELKA_RELEASE_EPOCH "${TRELKA_RELEASE_EPOCH}")
include(CPack)
