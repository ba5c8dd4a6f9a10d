# The Windows release: the .exe and its README in a zip (scripts/windows-release).
install(TARGETS pagerprog RUNTIME DESTINATION .)
install(FILES packaging/windows/README.txt LICENSE DESTINATION .)
