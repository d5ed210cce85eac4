# Benchmarks of the Windows build, run under Wine.
add_custom_target(bench COMMENT "Running the Windows benchmarks")
