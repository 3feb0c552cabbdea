# The Windows folder, laid out as windeployqt would (the program, Qt's modules and the
# plugins it loads, the TLS and keychain libraries, the MinGW runtime), and its installer.
install(TARGETS orvel-cashier RUNTIME DESTINATION .)
foreach(_mod Core Gui Widgets Network Concurrent PrintSupport)
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${_mod} RUNTIME DESTINATION .)
endforeach()
foreach(_plugin platforms:QWindowsIntegrationPlugin styles:QWindowsVistaStylePlugin
                tls:QTlsBackendOpenSSLPlugin imageformats:QICOPlugin)
  string(REPLACE ":" ";" _plugin ${_plugin})
  list(GET _plugin 0 _dir)
  list(GET _plugin 1 _target)
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${_target} RUNTIME DESTINATION ${_dir} LIBRARY DESTINATION ${_dir})
endforeach()
install(IMPORTED_RUNTIME_ARTIFACTS Qt6Keychain::Qt6Keychain QCoro6::Core QCoro6::Network RUNTIME DESTINATION .)

# Qt's TLS backend loads OpenSSL by name at run time.
find_package(OpenSSL REQUIRED)
get_filename_component(_openssl_root ${OPENSSL_INCLUDE_DIR} DIRECTORY)
string(REGEX MATCH "^[0-9]+" _openssl_major ${OPENSSL_VERSION})
foreach(_lib ssl crypto)
  set(_dll ${_openssl_root}/bin/lib${_lib}-${_openssl_major}-x64.dll)
  if(NOT EXISTS ${_dll})
    message(FATAL_ERROR "Qt's TLS backend needs ${_dll}")
  endif()
  install(FILES ${_dll} DESTINATION .)
endforeach()

# The compiler's runtime.
foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE ${_path} OR NOT EXISTS ${_path})
    message(FATAL_ERROR "The MinGW runtime ${_dll} was not found")
  endif()
  install(FILES ${_path} DESTINATION .)
endforeach()

if(ORVEL_BUNDLE_CA)
  install(FILES ${ORVEL_BUNDLE_CA} DESTINATION . RENAME ca.pem)
endif()
install(FILES copyright DESTINATION . RENAME COPYRIGHT.txt)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME orvel-cashier)
set(CPACK_PACKAGE_VENDOR "Orvel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orvel Кассир: the cashier desk of a retail back office")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Orvel Cashier")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Orvel Cashier")
set(CPACK_NSIS_PACKAGE_NAME "Orvel Кассир")
set(CPACK_NSIS_DISPLAY_NAME "Orvel Кассир")
# The Start-menu entry; the program sits at the top of the folder, not in bin.
set(CPACK_PACKAGE_EXECUTABLES orvel-cashier "Orvel Кассир")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME orvel-cashier.exe)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN orvel-cashier.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# A 64-bit installer for a 64-bit program; Unicode for the Cyrillic names.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_STRIP_FILES ON)
include(CPack)
