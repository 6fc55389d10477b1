# Entry points. The Windows build needs the libraries that `make deps` builds once into a cache
# outside the tree (~/.cache/korvessa-deps); the other targets call it themselves.
.PHONY: deps native asan tsan win64 fuzz test run format clean bench skin-art screenshots dist

deps:
	bash cmake/deps.sh

native asan tsan win64 fuzz: deps
	cmake --preset $@
	cmake --build --preset $@

test:
	bash tests/harness/run_all.sh

run:
	bash tools/run_client.sh

format:
	git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build

# The zip for Windows users, in build/win64/packaging; prints its SHA-256.
dist: deps
	cmake --preset win64
	cmake --build --preset win64 --target dist

bench:
	bash bench/download_bench.sh

# Redraws the skin's pictures (needs ImageMagick 6); commit the PNGs it writes.
skin-art:
	bash skin/art/draw.sh

# Draws the windows with the preview tool into docs/screenshots (the README's pictures).
screenshots:
	bash tools/skin_preview/screenshots.sh
