# The Windows bundle: the Qt libraries, the plugins the program loads and the
# compiler's runtime libraries laid out beside quorvin.exe, the way Qt's
# deployment tool lays them out, so the bundle folder runs on a machine with
# neither Qt nor the compiler installed.
get_target_property(_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT _qt_core_dll)
  get_target_property(_qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(_qt_bin_dir "${_qt_core_dll}" DIRECTORY)
get_filename_component(_qt_plugin_dir "${_qt_bin_dir}/../plugins" ABSOLUTE)

set(_bundle_qt_dlls Qt6Core Qt6Gui Qt6Widgets Qt6Network)
# platforms/qwindows draws on the desktop; the style gives native controls.
# platforms/qoffscreen runs the window without a display
# (QT_QPA_PLATFORM=offscreen): for tests and headless runs of the build, not
# shipped in the release archive.
set(_release_qt_plugins platforms/qwindows styles/qwindowsvistastyle)
set(_bundle_qt_plugins ${_release_qt_plugins} platforms/qoffscreen)

# The C++ runtime of MinGW-w64's POSIX thread model, found beside the compiler.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE _libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                OUTPUT_VARIABLE _libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                OUTPUT_VARIABLE _libwinpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
set(_bundle_runtime "${_libstdcxx}" "${_libgcc}" "${_libwinpthread}")
foreach(_dll IN LISTS _bundle_runtime)
  if(NOT IS_ABSOLUTE "${_dll}" OR NOT EXISTS "${_dll}")
    message(FATAL_ERROR "The compiler's runtime library ${_dll} was not found")
  endif()
endforeach()

set(_bundle_commands)
foreach(_dll IN LISTS _bundle_qt_dlls)
  list(APPEND _bundle_commands
       COMMAND ${CMAKE_COMMAND} -E copy_if_different "${_qt_bin_dir}/${_dll}.dll"
               "${QUORVIN_BUNDLE_DIR}/")
endforeach()
foreach(_plugin IN LISTS _bundle_qt_plugins)
  get_filename_component(_plugin_dir "${_plugin}" DIRECTORY)
  list(APPEND _bundle_commands
       COMMAND ${CMAKE_COMMAND} -E make_directory "${QUORVIN_BUNDLE_DIR}/${_plugin_dir}"
       COMMAND ${CMAKE_COMMAND} -E copy_if_different "${_qt_plugin_dir}/${_plugin}.dll"
               "${QUORVIN_BUNDLE_DIR}/${_plugin_dir}/")
endforeach()
foreach(_dll IN LISTS _bundle_runtime)
  list(APPEND _bundle_commands
       COMMAND ${CMAKE_COMMAND} -E copy_if_different "${_dll}" "${QUORVIN_BUNDLE_DIR}/")
endforeach()

add_custom_target(quorvin_windows_bundle ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${QUORVIN_BUNDLE_DIR}"
  ${_bundle_commands}
  COMMENT "Laying the Qt and runtime libraries out beside quorvin.exe"
  VERBATIM)
add_dependencies(quorvin quorvin_windows_bundle)

# The release archive (packaging/Windows.cmake) holds what is laid out here,
# without the test platform, and with the debugging sections stripped from
# the libraries as the programs' are (CPack installs with --strip).
set(_release_dlls)
foreach(_dll IN LISTS _bundle_qt_dlls)
  list(APPEND _release_dlls "${_qt_bin_dir}/${_dll}.dll")
endforeach()
install(FILES ${_release_dlls} ${_bundle_runtime} DESTINATION ${QUORVIN_INSTALL_BUNDLE_DIR})
set(_release_installed)
foreach(_file IN LISTS _release_dlls _bundle_runtime)
  get_filename_component(_name "${_file}" NAME)
  list(APPEND _release_installed "${QUORVIN_INSTALL_BUNDLE_DIR}/${_name}")
endforeach()
foreach(_plugin IN LISTS _release_qt_plugins)
  get_filename_component(_plugin_dir "${_plugin}" DIRECTORY)
  install(FILES "${_qt_plugin_dir}/${_plugin}.dll"
          DESTINATION ${QUORVIN_INSTALL_BUNDLE_DIR}/${_plugin_dir})
  list(APPEND _release_installed "${QUORVIN_INSTALL_BUNDLE_DIR}/${_plugin}.dll")
endforeach()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(_file ${_release_installed})
      set(_path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${_file}\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${_path}\"
                      RESULT_VARIABLE _status)
      if(NOT _status EQUAL 0)
        message(FATAL_ERROR \"Could not strip \${_path}\")
      endif()
    endforeach()
  endif()
")
