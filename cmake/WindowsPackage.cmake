# The Windows ZIP: wqx.dll, its import library, the headers, wqxtool.exe and the README.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/windows.md DESTINATION . COMPONENT tools)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)  # the debug information stays in the build folder
set(CPACK_PACKAGE_NAME wqx)
set(CPACK_PACKAGE_FILE_NAME wqx-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
