# make run   installs what is missing, builds and starts Kavrin Desktop
# make test  installs what is missing, builds and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test tsan asan asan-build deps configure build bench clean

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/kavrin-desktop

test: build tsan asan-build
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
		bash scripts/run-tests $(BUILD) -- bash scripts/run-sanitized build-asan $(ASAN_TESTS)

# The job runner's tests and the spell checker's threads once more under ThreadSanitizer
# (only those targets are built).
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRIN_TSAN=ON -DKAVRIN_BUILD_APP=OFF -DKAVRIN_BUILD_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target app_jobs_test core_spell_test
	cd build-tsan/bin && KAVRIN_SECRET_STORE=memory ./app_jobs_test --gtest_brief=1
	cd build-tsan/bin && ./core_spell_test --gtest_brief=1 --gtest_filter='Speller.*:DictionaryStore.TwoInstalls*'

# The document readers' and writers' tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (only those targets are built), so a memory fault that a
# Release build survives fails a test.
ASAN_TESTS = core_document_test core_document_xml_test core_document_package_test core_document_kind_test \
	core_document_docx_test core_document_docx_writer_test core_document_odt_test core_document_rtf_test \
	core_document_html_test core_document_markdown_test core_document_text_test core_document_io_test
# `make test` runs them beside the main suite, whose window and peer tests leave the
# processor idle much of the time.
asan-build: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRIN_ASAN=ON -DKAVRIN_BUILD_APP=OFF -DKAVRIN_BUILD_BENCH=OFF
	cmake --build build-asan -j $(JOBS) --target $(ASAN_TESTS)

asan: asan-build
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 bash scripts/run-sanitized build-asan $(ASAN_TESTS)

bench: build
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)
