# The Windows build, included from the top CMakeLists.txt when the target
# system is Windows: quelvane.exe, its message library quelvane-messages.dll
# (a string table), the tests that run under the emulator, and a zip.
if(NOT MINGW)
  message(FATAL_ERROR "the Windows build is made with MinGW-w64 (cmake/mingw64.cmake)")
endif()

# Unicode entry points and no narrow "A" calls by accident; Windows 7 and
# later (LoadLibraryExW's search flags).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                        _WIN32_WINNT=0x0601)

quelvane_subsystem(values)

# The message library, quelvane-messages.dll.
add_subdirectory(messages)

# The platform: what both systems share (platform/common/), and the
# Windows calls (platform/win32/).
quelvane_subsystem(platform quelvane_values)
target_link_libraries(quelvane_platform PUBLIC advapi32 shell32 user32 gdi32)

quelvane_subsystem(textio quelvane_platform quelvane_values)
quelvane_subsystem(layers quelvane_textio)
find_package(Threads REQUIRED)
quelvane_subsystem(run quelvane_layers Threads::Threads)
quelvane_subsystem(console quelvane_run)
target_compile_definitions(quelvane_console PRIVATE
  QUELVANE_VERSION="${PROJECT_VERSION}")

add_executable(quelvane ${CMAKE_SOURCE_DIR}/src/console/main.cpp)
target_link_libraries(quelvane PRIVATE quelvane_console)
# The window program: the same run in a text window of its own, a program
# of the GUI subsystem (no console is opened for it).
add_executable(quelvanew WIN32 ${CMAKE_SOURCE_DIR}/src/console/window_main.cpp)
target_link_libraries(quelvanew PRIVATE quelvane_console)

# cpack -G ZIP: quelvane.exe, the message library beside it (where the
# program finds it without a setting) and a short README in Japanese and
# English, in one folder quelvane-<version>-win64.
install(TARGETS quelvane RUNTIME DESTINATION .)
install(TARGETS quelvane_messages LIBRARY DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quelvane)
set(CPACK_PACKAGE_FILE_NAME quelvane-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The installer, quelvane-<version>-setup.exe (Debian's nsis): the programs
# and the library stripped into installer-files/, the help pages of help/.
# packaging/windows/installer.nsi says what it installs.
find_program(MAKENSIS makensis)
if(MAKENSIS)
  set(installer_stage ${CMAKE_BINARY_DIR}/installer-files)
  set(installer_file ${CMAKE_BINARY_DIR}/quelvane-${PROJECT_VERSION}-setup.exe)
  set(installer_script ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi)
  add_custom_command(
    OUTPUT ${installer_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${installer_stage}
    COMMAND ${CMAKE_STRIP} -o ${installer_stage}/quelvane.exe $<TARGET_FILE:quelvane>
    COMMAND ${CMAKE_STRIP} -o ${installer_stage}/quelvanew.exe $<TARGET_FILE:quelvanew>
    COMMAND ${CMAKE_STRIP} -o ${installer_stage}/quelvane-messages.dll
            $<TARGET_FILE:quelvane_messages>
    COMMAND ${MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION}
            -DSTAGE=${installer_stage} -DHELP=${help_pages_dir}
            -DOUTFILE=${installer_file} ${installer_script}
    DEPENDS quelvane quelvanew quelvane_messages ${help_pages_dir}/index.html
            ${installer_script}
    COMMENT "Making the installer")
  add_custom_target(installer ALL DEPENDS ${installer_file})
endif()


enable_testing()
# GoogleTest from its sources, built with the same compiler.
set(googletest_source /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The unit tests of every folder that has no system in it, the platform's
# common and Windows tests; the end-to-end tests of tests/ start the
# program the POSIX way, and tests/windows_end_to_end.sh drives
# quelvane.exe instead.
set(windows_test_sources
  ${CMAKE_SOURCE_DIR}/src/values/*_test.cpp
  ${CMAKE_SOURCE_DIR}/src/textio/*_test.cpp
  ${CMAKE_SOURCE_DIR}/src/layers/*_test.cpp
  ${CMAKE_SOURCE_DIR}/src/run/*_test.cpp
  ${CMAKE_SOURCE_DIR}/src/console/*_test.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/common/*_test.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/win32/*_test.cpp)
file(GLOB test_sources CONFIGURE_DEPENDS ${windows_test_sources})
add_executable(quelvane_tests ${test_sources}
  ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
target_include_directories(quelvane_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests
                           ${CMAKE_SOURCE_DIR}/messages)
target_link_libraries(quelvane_tests PRIVATE quelvane_console GTest::gtest)
target_compile_definitions(quelvane_tests PRIVATE
  QUELVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QUELVANE_EXPECTED_VERSION="${PROJECT_VERSION}")
# Message libraries for the lookup tests, as on Linux: each one
# quelvane-messages.dll in a folder of its own under message-fixtures/,
# named to the program by its Windows path (Wine's drive Z: is the root).
foreach(fixture machine user noentry)
  add_library(message_fixture_${fixture} MODULE ${CMAKE_SOURCE_DIR}/tests/message_fixture/fixture_library.cpp)
  target_include_directories(message_fixture_${fixture} PRIVATE ${CMAKE_SOURCE_DIR}/messages)
  target_compile_definitions(message_fixture_${fixture} PRIVATE FIXTURE_NAME="${fixture}")
  set_target_properties(message_fixture_${fixture} PROPERTIES
    PREFIX "" OUTPUT_NAME quelvane-messages
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/message-fixtures/${fixture})
  add_dependencies(quelvane_tests message_fixture_${fixture})
endforeach()
target_compile_definitions(message_fixture_noentry PRIVATE FIXTURE_NO_ENTRY)
# A library that crashes, hangs, writes past its buffer or ends its process.
add_library(message_fixture_hostile MODULE
  ${CMAKE_SOURCE_DIR}/tests/message_fixture/hostile_library_win32.cpp)
set_target_properties(message_fixture_hostile PROPERTIES
  PREFIX "" OUTPUT_NAME quelvane-messages
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/message-fixtures/hostile)
add_dependencies(quelvane_tests message_fixture_hostile)
target_compile_definitions(quelvane_tests PRIVATE
  QUELVANE_MESSAGE_FIXTURES="Z:${CMAKE_BINARY_DIR}/message-fixtures")

include(GoogleTest)
gtest_discover_tests(quelvane_tests DISCOVERY_TIMEOUT 120)

# quelvane.exe driven through Wine from this machine: the golden bytes, the
# error record in the registry, the message library's text.
add_test(NAME windows_end_to_end
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows_end_to_end.sh
          $<TARGET_FILE:quelvane> $<TARGET_FILE:quelvane_messages>
          ${make_generated_set_command} ${CMAKE_SOURCE_DIR})
# Its console in a tmux pane: a line edited and the sample converted.
add_test(NAME windows_console
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows_console_test.sh
          $<TARGET_FILE:quelvane> ${CMAKE_SOURCE_DIR})
set_tests_properties(windows_console PROPERTIES SKIP_RETURN_CODE 77)
# The zip unpacked: its three files, and the program in it finds the
# library beside it.
add_test(NAME windows_package
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows_package_check.sh
          ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(windows_package PROPERTIES LABELS end_to_end
  RESOURCE_LOCK quelvane_registry)
# Both change the program's own registry keys; tools/test.sh --windows runs
# them after the unit tests.
set_tests_properties(windows_end_to_end windows_console PROPERTIES
  RESOURCE_LOCK quelvane_registry LABELS end_to_end)

# quelvanew.exe, the window program, on a virtual display of its own with a
# Wine prefix of its own (Japanese locale): typed through a conversion, a
# report, a break, the window closed; screenshots in the build folder.
# tools/test.sh --windows runs it after the console tests.
add_executable(help_opener WIN32 ${CMAKE_SOURCE_DIR}/tests/help_opener/help_opener.cpp)
target_link_options(help_opener PRIVATE -municode)
# The session's end sent to the window, the texts of a box read, and the
# program run where its window cannot be made (a hook in a DLL).
add_executable(window_probe ${CMAKE_SOURCE_DIR}/tests/window_probe/window_probe.cpp)
target_link_options(window_probe PRIVATE -municode)
add_library(refuse_window_hook MODULE
  ${CMAKE_SOURCE_DIR}/tests/window_probe/refuse_window_hook.cpp)
set_target_properties(refuse_window_hook PROPERTIES PREFIX "")
add_dependencies(window_probe refuse_window_hook)
add_test(NAME windows_window
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows_window_test.sh
          $<TARGET_FILE:quelvanew> $<TARGET_FILE:quelvane_messages>
          ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} $<TARGET_FILE:help_opener>
          $<TARGET_FILE:window_probe> $<TARGET_FILE:refuse_window_hook>)
set_tests_properties(windows_window PROPERTIES SKIP_RETURN_CODE 77
  LABELS window TIMEOUT 600)

# The installer installed and uninstalled silently in a prefix and on a
# display of its own; the installed window program started by the folders'
# context menu entry as the shell starts it.  tools/test.sh --windows runs
# it after the window test.
if(MAKENSIS)
  add_executable(run_command_line ${CMAKE_SOURCE_DIR}/tests/shell_command/run_command_line.cpp)
  target_link_options(run_command_line PRIVATE -municode)
  add_test(NAME windows_installer
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows_installer_test.sh
            ${installer_file} ${installer_stage} ${CMAKE_SOURCE_DIR}
            ${CMAKE_BINARY_DIR} $<TARGET_FILE:run_command_line>
            $<TARGET_FILE:help_opener>)
  set_tests_properties(windows_installer PROPERTIES SKIP_RETURN_CODE 77
    LABELS installer TIMEOUT 600)
endif()
