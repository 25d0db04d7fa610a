# make run   installs what is missing, builds and starts Kavrin Desktop
# make test  installs what is missing, builds and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test tsan deps configure build bench clean

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/kavrin-desktop

test: build tsan
	bash scripts/run-tests $(BUILD)

# The job runner's tests and the spell checker's threads once more under ThreadSanitizer
# (only those targets are built).
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRIN_TSAN=ON -DKAVRIN_BUILD_APP=OFF -DKAVRIN_BUILD_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target app_jobs_test core_spell_test
	cd build-tsan/bin && KAVRIN_SECRET_STORE=memory ./app_jobs_test --gtest_brief=1
	cd build-tsan/bin && ./core_spell_test --gtest_brief=1 --gtest_filter='Speller.*:DictionaryStore.TwoInstalls*'

bench: build
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)
