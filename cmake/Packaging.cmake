# cpack -G DEB: a Debian package of both tools and their man pages.
set(CPACK_PACKAGE_NAME trelka)
set(CPACK_PACKAGE_VENDOR "The trelka developers")
set(CPACK_PACKAGE_CONTACT "The trelka developers <maintainers@trelka.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of at most 80 characters, as Debian's tools expect.
set(CPACK_PACKAGE_DESCRIPTION [=[trelka exchanges the windows of two Hyprland workspaces; morvalen moves
every window of one workspace onto another. Both are made to be bound to
keys, in a Lua configuration (hyprland.lua) or a classic one (hyprland.conf),
and check the whole window list before they move anything.]=])
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# gojq is run by the tools; dpkg-shlibdeps adds the C and C++ runtimes the
# binaries were linked against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gojq")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hyprland")
set(CPACK_STRIP_FILES ON)
# Debian's documentation rules: the licence as a copyright file in Debian's
# format, and a changelog of Debian's form, both in place of what a plain
# install puts there.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake")
set(CPACK_TRELKA_DEBIAN_DIR "${PROJECT_SOURCE_DIR}/packaging/debian")
set(CPACK_TRELKA_RELEASE_EPOCH "${TRELKA_RELEASE_EPOCH}")
include(CPack)
