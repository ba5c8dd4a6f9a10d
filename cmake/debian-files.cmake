# Run by cpack in the staging tree, before the package is made: Debian's own
# documentation files. Generators other than DEB get the tree as installed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})

# The copyright file holds the licence; a second copy is what lintian calls
# an extra licence file.
file(REMOVE ${doc}/LICENSE)
file(COPY_FILE ${CPACK_PAGERPROG_DEBIAN_DIR}/copyright ${doc}/copyright)
file(COPY_FILE ${CPACK_PAGERPROG_DEBIAN_DIR}/changelog ${doc}/changelog.Debian)

# Overrides of lintian tags that do not apply, each with its reason.
file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
file(COPY_FILE ${CPACK_PAGERPROG_DEBIAN_DIR}/lintian-overrides
     ${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME})

# As dh_strip does: no .comment or .note sections in the stripped program.
execute_process(COMMAND ${CPACK_PAGERPROG_STRIP} --remove-section=.comment --remove-section=.note
                        ${root}/bin/pagerprog RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "strip ${root}/bin/pagerprog failed")
endif()

# Manual pages and changelogs are gzipped, without name or time stamp.
foreach(f ${doc}/changelog.Debian ${root}/share/man/man1/pagerprog.1)
  execute_process(COMMAND gzip -9nf ${f} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${f} failed")
  endif()
endforeach()
file(GLOB_RECURSE staged LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(f ${staged})
  if(NOT f MATCHES "/bin/")
    file(CHMOD ${f} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
