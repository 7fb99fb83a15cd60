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

# The platform: what both systems share (platform/common/), and the
# Windows calls (platform/win32/).
quelvane_subsystem(platform quelvane_values)
target_link_libraries(quelvane_platform PUBLIC advapi32 shell32 user32)

quelvane_subsystem(textio quelvane_platform quelvane_values)
quelvane_subsystem(layers quelvane_textio)
quelvane_subsystem(run quelvane_layers)
quelvane_subsystem(console quelvane_run)
target_compile_definitions(quelvane_console PRIVATE
  QUELVANE_VERSION="${PROJECT_VERSION}")

add_executable(quelvane ${CMAKE_SOURCE_DIR}/src/console/main.cpp)
target_link_libraries(quelvane PRIVATE quelvane_console)

add_subdirectory(messages)

enable_testing()
# GoogleTest from its sources, built with the same compiler.
set(googletest_source /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(windows_test_sources
  ${CMAKE_SOURCE_DIR}/src/values/*_test.cpp)
file(GLOB test_sources CONFIGURE_DEPENDS ${windows_test_sources})
add_executable(quelvane_tests ${test_sources})
target_include_directories(quelvane_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quelvane_tests PRIVATE quelvane_values GTest::gtest_main)
include(GoogleTest)
gtest_discover_tests(quelvane_tests DISCOVERY_TIMEOUT 120)
