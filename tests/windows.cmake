# The Windows build's tests, run under wine64 (scripts/builds.sh starts its
# server and warms the prefix once for the whole suite): the unit tests above,
# the e2e suites that need only the program and files, the Linux program's
# results and files against the Windows one's, and the release zip.

# The .exe under wine for the e2e scripts, which run "PROGRAM ARGS...": the
# test's XDG folders given as Windows paths (wine maps / to Z:), as a user
# of a POSIX shell on Windows would set them.
set(PAGERPROG_WINE ${CMAKE_BINARY_DIR}/pagerprog-wine)
file(GENERATE OUTPUT ${PAGERPROG_WINE}
  CONTENT "#!/bin/bash
to_windows() { local p=\${1//\\//\\\\}; echo \"Z:\$p\"; }
[ -n \"\${XDG_STATE_HOME:-}\" ] && export XDG_STATE_HOME=\$(to_windows \"\$XDG_STATE_HOME\")
[ -n \"\${XDG_CONFIG_HOME:-}\" ] && export XDG_CONFIG_HOME=\$(to_windows \"\$XDG_CONFIG_HOME\")
exec env WINEDEBUG=-all /usr/lib/wine/wine64 $<TARGET_FILE:pagerprog> \"\$@\"
"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                   WORLD_EXECUTE)

# The e2e suites of the commands on the simulated pager that run as they are.
# The others stay Linux's: the form's (compared with Linux's below), paths shown in
# their POSIX form, file modes, FIFOs, device nodes, POSIX signals, control
# codes in file names (Windows takes none) and output to a tmux pane.
foreach(name test_commands_answer test_commands_verify test_commands_diff_dump
             test_commands_dry_run)
  add_test(NAME windows.e2e.${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/${name}.sh ${PAGERPROG_WINE})
endforeach()

# The Linux program to hold the Windows one to: build/pagerprog of the same
# tree by default.
set(PAGERPROG_LINUX_BINARY ${PROJECT_SOURCE_DIR}/build/pagerprog CACHE FILEPATH
    "the Linux pagerprog whose results the Windows one must give")
add_test(NAME windows.same_files_as_linux
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/test_same_files.sh ${PAGERPROG_WINE}
          ${PAGERPROG_LINUX_BINARY})

# Where the Windows program differs by design: the lines of what it lacks,
# and Windows' device names refused as files.
add_test(NAME windows.lines_of_its_own
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/test_windows_lines.sh ${PAGERPROG_WINE})

# The form on the console under wine beside the Linux form, step by step.
add_test(NAME windows.form_same_as_linux
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/test_form_same_as_linux.sh ${PAGERPROG_WINE}
          ${PAGERPROG_LINUX_BINARY})

# The console closing under the form, by a direct call of its handler.
add_executable(console_close windows/console_close.cpp)
target_link_libraries(console_close PRIVATE pagerprog_core)
target_link_options(console_close PRIVATE -municode)
add_test(NAME windows.console_close
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/test_console_close.sh
          $<TARGET_FILE:console_close>)

get_property(windows_tests DIRECTORY PROPERTY TESTS)
set_tests_properties(${windows_tests} PROPERTIES TIMEOUT 300 LABELS "windows;e2e"
                     SKIP_RETURN_CODE 77)

# The release zip, made by cpack as scripts/windows-release makes it.
add_test(NAME windows.release_zip
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/test_release_zip.sh ${CMAKE_BINARY_DIR}
          ${PAGERPROG_LINUX_BINARY})
set_tests_properties(windows.release_zip PROPERTIES TIMEOUT 300 LABELS windows SKIP_RETURN_CODE 77)

# add_standin(TARGET NAME): the stand-in vendor library TARGET, built from
# windows/TARGET.cpp as NAME.DLL (the vendor's name, undecorated exports) in
# a folder of its own: the program copied beside it finds it as it would the
# vendor's, and the program of the build tree finds none.
function(add_standin target name)
  add_library(${target} SHARED windows/${target}.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE pagerprog_core)
  target_link_options(${target} PRIVATE -static)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX ".DLL"
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
endfunction()

# An adapter through its vendor's library: the stand-in `target` built as
# `dll`, and the commands' test `script` and the form's test on it, both held
# to the Linux program on the adapter's emulator.
function(add_vendor_library_tests adapter target dll script)
  add_standin(${target} ${dll})
  add_test(NAME windows.${adapter}_vendor_library
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/${script}
            $<TARGET_FILE:pagerprog> $<TARGET_FILE:${target}> ${PAGERPROG_LINUX_BINARY})
  add_test(NAME windows.${adapter}_form_f1_f4
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/test_vendor_form.sh ${adapter}
            $<TARGET_FILE:pagerprog> $<TARGET_FILE:${target}> ${PAGERPROG_LINUX_BINARY})
  set_tests_properties(windows.${adapter}_vendor_library windows.${adapter}_form_f1_f4
                       PROPERTIES TIMEOUT 300 LABELS "windows;e2e" SKIP_RETURN_CODE 77)
endfunction()

# The simulated pager behind a CH341A's UIO stream.
add_vendor_library_tests(ch341a ch341dll_standin CH341DLLA64 test_ch341a_library.sh)
# The simulated pager behind an FT232R's synchronous bit-bang.
add_vendor_library_tests(ftdi ftd2xx_standin FTD2XX test_ftdi_library.sh)
