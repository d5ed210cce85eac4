# The core's tests cross-built for Windows and run under Wine: the same test
# sources as on Linux, less the files and cases listed below (each with the
# reason it cannot hold on Windows), plus the Windows cases in windows/.

set(KX_POSIX_ONLY_TEST_FILES
    # Debian's real adb on a loopback port: a Linux program.
    adb_real_test.cpp
    # Simulated phones behind the real adb: a Python program and Linux's adb.
    adb_phones_test.cpp
    adb_remote_phones_test.cpp
    # Each below drives POSIX interfaces directly (fork, poll, wait, rlimits,
    # modes and links); windows/ has the Windows counterparts of what they check.
    adb_screenshot_test.cpp
    cli_test.cpp
    locator_test.cpp
    platform_files_test.cpp
    session_cli_test.cpp
    session_record_posix_test.cpp
    # Runs kestrix-cli through a POSIX shell (env, popen) in each language.
    texts_test.cpp
    # Process groups, wrapper scripts standing in for scrcpy, /proc.
    session_lifecycle_test.cpp
    session_many_test.cpp
    # Its expected command lines hold POSIX paths and the file name "scrcpy".
    session_preview_test.cpp)

# Single cases of otherwise shared files (GoogleTest names, Suite.Case).
set(KX_POSIX_ONLY_TEST_CASES
    # A program the system refuses to start is made with chmod, and the
    # refusal is EACCES (13); windows/ starts a file that is no program.
    SessionFixture.FailedLaunchesTakeNoIdAndRegisterNothing
    QueryFixture.FailuresOfFindingOrStartingScrcpy
    AdbTest.ErrorsWhenAdbCannotBeFoundOrStarted
    AdbTest.BatchReportsFolderAndAdbErrorsPerSerial
    # A stop is SIGTERM there (exit code 143); windows/ checks exit code 1.
    SessionFixture.StopEndsTheProcessAndTheNoticeSaysItWasStopped
    Process.TerminatedChildReportsTheSignal
    # Under Wine the temporary folder (C:) and the working folder (Z:) are on
    # different drives, so there is no relative path between them.
    SessionFixture.RelativeFolderStillStartsTheProgram
    QueryFixture.RelativeFolderStillRunsTheProgram
    # The leftover is ended with adb's process group; a Windows child has none.
    AdbTest.AnswersWhenAdbEndsThoughItsLeftoverWritesForEver)

list(TRANSFORM KX_POSIX_ONLY_TEST_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/core/)
list(REMOVE_ITEM KX_CORE_TESTS ${KX_POSIX_ONLY_TEST_FILES})
file(GLOB KX_WINDOWS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.cpp)

add_executable(kx_core_tests ${KX_CORE_TESTS} ${KX_WINDOWS_TESTS})
target_link_libraries(kx_core_tests PRIVATE kx_test_support GTest::gtest GTest::gmock version)
target_compile_definitions(kx_core_tests PRIVATE KX_VERSION="${PROJECT_VERSION}")
list(JOIN KX_POSIX_ONLY_TEST_CASES ":" KX_EXCLUDED_CASES)
target_compile_definitions(kx_core_tests PRIVATE KX_EXCLUDED_CASES="${KX_EXCLUDED_CASES}")

# The Wine server runs from before the first test to after the last, so no
# test waits for one to start or for a lingering one to go.
add_test(NAME wine_server_start COMMAND ${KX_WINE_RUN} ${KX_WINEPREFIX} --start)
add_test(NAME wine_server_stop COMMAND ${KX_WINE_RUN} ${KX_WINEPREFIX} --stop)
set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine)
include(windows/installer.cmake)

gtest_discover_tests(kx_core_tests DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES TEST_FILTER "-DriveC.*"
                     PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED wine)
# The folder search looks on every drive, so folders made on drive C: would
# change what any other test's search finds: that case runs alone.
gtest_discover_tests(kx_core_tests DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES TEST_FILTER "DriveC.*"
                     PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED wine RUN_SERIAL TRUE)

# The window when it cannot start: the SDK's real loader finds no WebView2
# runtime under Wine, a copy without its loader, and --automation. (The
# window itself is tested against a stand-in web view.)
if(TARGET kestrix)
  add_test(NAME window.start_failures
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/window_start_test.sh ${KX_WINE_RUN} ${KX_WINEPREFIX}
                   $<TARGET_FILE:kestrix> ${CMAKE_CURRENT_BINARY_DIR}/window-start)
  set_tests_properties(window.start_failures PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 240)
endif()

# The window (kestrix.exe) against a stand-in web view.
if(TARGET kx_webview2)
  include(${CMAKE_CURRENT_SOURCE_DIR}/windows/window.cmake)
endif()
