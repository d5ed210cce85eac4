# Benchmarks that need the window, and the `bench` target that runs them all.
if(TARGET kestrix AND TARGET kx-shell-probe AND TARGET bench_startup)
  pkg_check_modules(KX_BENCH_GUI REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(kx-bench-empty-view bench_startup/empty_view.cpp)
  target_link_libraries(kx-bench-empty-view PRIVATE PkgConfig::KX_BENCH_GUI nlohmann_json::nlohmann_json)
  target_compile_definitions(bench_startup PRIVATE KX_APP="$<TARGET_FILE:kestrix>"
                                                   KX_SHELL_PROBE="$<TARGET_FILE:kx-shell-probe>"
                                                   KX_EMPTY_VIEW="$<TARGET_FILE:kx-bench-empty-view>"
                                                   KX_WITH_XVFB="${PROJECT_SOURCE_DIR}/tests/e2e/with_xvfb.sh")
  add_dependencies(bench_startup kestrix kx-shell-probe kx-bench-empty-view)
endif()

# Builds every benchmark and runs them one after another (never fails on a figure).
set(KX_BENCH_COMMANDS)
foreach(bench ${KX_BENCH_TARGETS})
  list(APPEND KX_BENCH_COMMANDS COMMAND $<TARGET_FILE:${bench}>)
endforeach()
add_custom_target(bench ${KX_BENCH_COMMANDS} DEPENDS ${KX_BENCH_TARGETS} USES_TERMINAL
                  COMMENT "Running the benchmarks")
