# make run    build and start Kestrix (under Xvfb, with a screenshot, when there is no display)
# make test   build and run every test: backend (ctest), page unit tests, page browser tests
# make bench  build and run the benchmarks (they print figures, never fail)
.PHONY: setup build run test bench clean

setup:
	@scripts/setup.sh

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default

run: build
	@scripts/run_app.sh

test: build
	@scripts/test_all.sh

bench: build
	@cmake --build --preset default --target bench

clean:
	rm -rf build ui/dist
