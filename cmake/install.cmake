# Install rules and the Debian package (cpack -G DEB; scripts/package).
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS pagerprog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/pagerprog.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES contrib/bash-completion/pagerprog
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The USB adapters' device permissions, where the tree has them.
if(EXISTS ${PROJECT_SOURCE_DIR}/contrib/udev/60-pagerprog.rules)
  install(FILES contrib/udev/60-pagerprog.rules DESTINATION lib/udev/rules.d)
endif()

set(CPACK_PACKAGE_NAME pagerprog)
set(CPACK_PACKAGE_VENDOR "the pagerprog developers")
set(CPACK_PACKAGE_CONTACT "the pagerprog developers <pagerprog@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "radio pager EEPROM programmer for parallel-port and FTDI adapters")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "pagerprog writes and reads the configuration memory of a TK3390A/TK3390B
radio pager, a 256 x 16-bit Microwire serial EEPROM of the 93C66 class,
through a passive adapter on the PC's parallel printer port (the kernel's
ppdev driver) or an FTDI USB chip in bit-bang mode (libftdi). One 80 x 25
text form holds the pager's addresses, service parameters and greeting; the
commands read, write, verify, show and program do the same from scripts,
with profiles, JSON, backups and batches.
.
A built-in simulated adapter and pager (--simulate) lets it run anywhere,
and the bus can be recorded as a Value Change Dump for sigrok.")
# Debian's own files in the package's documentation: the copyright file in
# place of LICENSE, the changelog, and the manual page gzipped.
set(CPACK_PAGERPROG_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(CPACK_PAGERPROG_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-files.cmake)
include(CPack)
