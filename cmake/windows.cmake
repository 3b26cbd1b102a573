# The Windows programs (cross-built by scripts/windows.sh): the window without a console, both programs
# with the icon (packaging/windows/tankdef.ico, rendered from packaging/tankdef.svg with rsvg-convert at
# 16 to 256 pixels and joined with ImageMagick) and the version.
enable_language(RC)
set(TANKDEF_WINDOWS_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/tankdef.ico)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/tankdef.rc.in ${PROJECT_BINARY_DIR}/tankdef.rc @ONLY)
set_target_properties(tankdef PROPERTIES WIN32_EXECUTABLE ON)
target_sources(tankdef PRIVATE ${PROJECT_BINARY_DIR}/tankdef.rc)
target_sources(tankdef-cli PRIVATE ${PROJECT_BINARY_DIR}/tankdef.rc)
