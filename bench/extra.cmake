# Benchmarks that need the window, and the `bench` target that runs them all.
if(TARGET kestrix AND TARGET kx-shell-probe AND TARGET bench_startup)
  pkg_check_modules(KX_BENCH_GUI REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(kx-bench-empty-view bench_startup/empty_view.cpp)
  target_link_libraries(kx-bench-empty-view PRIVATE PkgConfig::KX_BENCH_GUI nlohmann_json::nlohmann_json)
  add_executable(kx-bench-page-start bench_startup/page_start.cpp)
  target_link_libraries(kx-bench-page-start PRIVATE kx_shell_harness)
  target_include_directories(bench_startup PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(kx-bench-empty-view PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/bench_startup)
  target_include_directories(kx-bench-page-start PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/bench_startup)
  target_compile_definitions(bench_startup PRIVATE KX_PAGE_START="$<TARGET_FILE:kx-bench-page-start>"
                                                   KX_UI_DIST="${PROJECT_BINARY_DIR}/src/shell/ui-dist")
  target_compile_definitions(bench_startup PRIVATE KX_APP="$<TARGET_FILE:kestrix>"
                                                   KX_SHELL_PROBE="$<TARGET_FILE:kx-shell-probe>"
                                                   KX_EMPTY_VIEW="$<TARGET_FILE:kx-bench-empty-view>"
                                                   KX_WITH_XVFB="${PROJECT_SOURCE_DIR}/tests/e2e/with_xvfb.sh")
  add_dependencies(bench_startup kestrix kx-shell-probe kx-bench-empty-view kx-bench-page-start)
endif()
# Floods of console lines in the window, from the simulated scrcpy, beside the
# empty view (built only with the tests and the window).
if(TARGET kx_shell_harness AND TARGET kx-fake-tool AND TARGET kx-bench-empty-view)
  add_executable(bench_flood bench_flood/window.cpp)
  target_link_libraries(bench_flood PRIVATE kx_shell_harness)
  target_compile_definitions(bench_flood PRIVATE KX_WITH_XVFB="${PROJECT_SOURCE_DIR}/tests/e2e/with_xvfb.sh"
                                                 KX_FAKE_TOOL="$<TARGET_FILE:kx-fake-tool>"
                                                 KX_EMPTY_VIEW="$<TARGET_FILE:kx-bench-empty-view>")
  add_dependencies(bench_flood kx-fake-tool kx-bench-empty-view)
  list(APPEND KX_BENCH_TARGETS bench_flood)
endif()

# Builds every benchmark and runs them one after another (never fails on a figure).
set(KX_BENCH_COMMANDS)
foreach(bench ${KX_BENCH_TARGETS})
  list(APPEND KX_BENCH_COMMANDS COMMAND $<TARGET_FILE:${bench}>)
endforeach()
# The page's log in Chromium with the mock backend (builds the page into ui/dist first).
find_program(KX_BENCH_NPM npm)
if(KX_BENCH_NPM)
  list(APPEND KX_BENCH_COMMANDS
       COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_SOURCE_DIR}/ui ${KX_BENCH_NPM} run --silent build -- --logLevel warn
       COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_SOURCE_DIR}/ui node bench/log_flood.mjs)
endif()
add_custom_target(bench ${KX_BENCH_COMMANDS} DEPENDS ${KX_BENCH_TARGETS} USES_TERMINAL
                  COMMENT "Running the benchmarks")
