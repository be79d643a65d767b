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
# platforms/qwindows draws on the desktop, platforms/qoffscreen without one
# (QT_QPA_PLATFORM=offscreen); the style gives native controls; the image
# formats read the icon.
set(_bundle_qt_plugins
    platforms/qwindows platforms/qoffscreen styles/qwindowsvistastyle imageformats/qico)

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
