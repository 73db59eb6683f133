# cpack -G DEB: a Debian package of both tools and their man pages.
set(CPACK_PACKAGE_NAME trelka)
set(CPACK_PACKAGE_VENDOR "The trelka developers")
set(CPACK_PACKAGE_CONTACT "The trelka developers <maintainers@trelka.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "trelka exchanges the windows of two Hyprland workspaces; morvalen moves every window of one workspace onto another. Both are made to be bound to keys in hyprland.conf.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# gojq is run by the tools; dpkg-shlibdeps adds the C and C++ runtimes the
# binaries were linked against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gojq")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hyprland")
set(CPACK_STRIP_FILES ON)
include(CPack)
