# The Windows release: a zip of one folder holding pagerprog.exe (stripped),
# its README and the licence. scripts/windows-release makes it; the test
# windows.release_zip unpacks it and runs what is inside.
install(TARGETS pagerprog RUNTIME DESTINATION .)
install(FILES packaging/windows/README.txt LICENSE DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME pagerprog)
set(CPACK_PACKAGE_FILE_NAME pagerprog-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
