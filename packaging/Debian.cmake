# The Debian package: `cmake --build build --target package` writes
# quorvin_VERSION_ARCH.deb into the build folder. Everything the install rules
# lay out goes in, under /usr; the package's own documents are added by
# DebianDocs.cmake, which only the package build runs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvin)
set(CPACK_PACKAGE_VENDOR "Quorvin developers")
set(CPACK_PACKAGE_CONTACT "${QUORVIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "installer for the Vantelo add-on for X-Plane 12 and Touch Portal")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvin installs Vantelo, the add-on that lets a pilot fly the Cessna 172 in
X-Plane 12 from a tablet running Touch Portal. A wizard puts XPPython3 and the
Vantelo X-Plane plugin into the X-Plane folder and the Vantelo Touch Portal
plugin into the Touch Portal plugins folder, shows what is installed and in
which version, and installs in the background with live progress and a log.
The same installs can be run without a window from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUORVIN_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The libraries the program and the helper link are found by dpkg-shlibdeps.
# Qt loads its platform plugins at run time, which no library scan can see:
# without them the window cannot open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window and its log mark lines with emoji, drawn from a colour emoji
# font; without one they show as boxes, or in the text font's own monochrome
# shapes beside coloured ones.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-color-emoji")

configure_file(${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake.in
               ${CMAKE_BINARY_DIR}/packaging/DebianDocs.cmake @ONLY)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_BINARY_DIR}/packaging/DebianDocs.cmake)

include(CPack)
