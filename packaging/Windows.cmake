# The Windows release archive: `cmake --build build-windows --target package`
# writes quorvin-VERSION-windows-x64.zip into the build folder, with its
# SHA-256 sum beside it. Its one top folder holds what the install rules lay
# out: quorvin.exe, resources\, and the Qt and runtime libraries and plugins
# the program loads, every program file and library stripped of its
# debugging sections.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quorvin)
set(CPACK_PACKAGE_VENDOR "Quorvin developers")
set(CPACK_PACKAGE_FILE_NAME "quorvin-${PROJECT_VERSION}-windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
