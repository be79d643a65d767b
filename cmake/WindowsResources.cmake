# What Explorer, the taskbar and a file's Properties show of a Windows program
# file, and how Windows runs it: the application icon, the version
# information and the application manifest, compiled from a resource script
# into quorvin.exe and the quarantine helper.

# The icon in the sizes Windows draws it at, made from the one drawing by the
# same tool that makes the Linux icon theme's sizes. A cross build cannot run
# what it builds, so there the tool is built for the build machine, with its
# Qt, as a project of its own.
set(_icon_source ${PROJECT_SOURCE_DIR}/resources/bundle/AppIcon.png)
set(QUORVIN_WINDOWS_ICON ${CMAKE_BINARY_DIR}/windows/quorvin.ico)
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(_host_tools ${CMAKE_BINARY_DIR}/host-tools)
  set(_icon_tool ${_host_tools}/icon-sizes)
  ExternalProject_Add(icon_sizes_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/icon-sizes
    BINARY_DIR ${_host_tools}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DQUORVIN_WERROR=${QUORVIN_WERROR}
               -DQUORVIN_SANITIZE= -DQUORVIN_FUZZ=OFF
    BUILD_BYPRODUCTS ${_icon_tool}
    INSTALL_COMMAND ""
    # Its own build decides whether anything changed.
    BUILD_ALWAYS ON)
  set(_icon_tool_target icon_sizes_host)
else()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/icon-sizes ${CMAKE_BINARY_DIR}/tools/icon-sizes)
  set(_icon_tool $<TARGET_FILE:icon-sizes>)
  set(_icon_tool_target icon-sizes)
endif()
add_custom_command(
  OUTPUT ${QUORVIN_WINDOWS_ICON}
  COMMAND ${_icon_tool} --ico ${_icon_source} ${QUORVIN_WINDOWS_ICON} 16 24 32 48 64 256
  DEPENDS ${_icon_tool_target} ${_icon_tool} ${_icon_source}
  COMMENT "Making the Windows icon from the drawing"
  VERBATIM)
add_custom_target(quorvin_windows_icon DEPENDS ${QUORVIN_WINDOWS_ICON})

# The copyright line is the Debian package's, so the two never differ.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/copyright _copyright REGEX "^Copyright: ")
string(REGEX REPLACE "^Copyright: " "" _copyright "${_copyright}")
if(_copyright STREQUAL "")
  message(FATAL_ERROR "packaging/copyright has no \"Copyright:\" line")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/copyright)

# quorvin_windows_resources(TARGET DESCRIPTION text ASSEMBLY name [WINDOW])
# compiles a resource script into TARGET's program file: the version
# information with DESCRIPTION, and a manifest whose assembly is named
# ASSEMBLY. WINDOW marks the program that opens the window: it also gets the
# icon and declares that it draws at each monitor's own scale.
function(quorvin_windows_resources target)
  cmake_parse_arguments(R "WINDOW" "DESCRIPTION;ASSEMBLY" "" ${ARGN})
  get_target_property(_output_name ${target} OUTPUT_NAME)
  if(NOT _output_name)
    set(_output_name ${target})
  endif()
  set(QUORVIN_RC_FILE_NAME "${_output_name}.exe")
  set(QUORVIN_RC_INTERNAL_NAME "${_output_name}")
  set(QUORVIN_RC_DESCRIPTION "${R_DESCRIPTION}")
  set(QUORVIN_RC_ASSEMBLY "${R_ASSEMBLY}")
  set(QUORVIN_RC_COMPANY "Quorvin developers")
  set(QUORVIN_RC_COPYRIGHT "Copyright © ${_copyright}")
  set(QUORVIN_RC_VERSION_COMMAS
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(QUORVIN_RC_VERSION_DOTS
      "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

  set(_folder ${CMAKE_BINARY_DIR}/windows)
  set(_manifest ${_folder}/${target}.manifest)
  set(_script ${_folder}/${target}.rc)
  set(QUORVIN_RC_MANIFEST ${_manifest})
  set(_depends ${_manifest})
  if(R_WINDOW)
    set(QUORVIN_RC_ICON "1 ICON \"${QUORVIN_WINDOWS_ICON}\"")
    set(QUORVIN_RC_DPI_SETTINGS
        "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>
      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>
")
    list(APPEND _depends ${QUORVIN_WINDOWS_ICON})
    add_dependencies(${target} quorvin_windows_icon)
  else()
    set(QUORVIN_RC_ICON "")
    set(QUORVIN_RC_DPI_SETTINGS "")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${_manifest} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${_script} @ONLY)
  target_sources(${target} PRIVATE ${_script})
  # The script names these files rather than including them: the object is
  # made again when they change.
  set_source_files_properties(${_script} TARGET_DIRECTORY ${target}
                              PROPERTIES OBJECT_DEPENDS "${_depends}")
endfunction()

quorvin_windows_resources(quorvin WINDOW
  DESCRIPTION "Quorvin, the installer for the Vantelo add-on"
  ASSEMBLY Quorvin.Installer)
quorvin_windows_resources(drop-quarantine
  DESCRIPTION "Drop Quarantine: removes the Mark of the Web below a folder"
  ASSEMBLY Quorvin.DropQuarantine)
