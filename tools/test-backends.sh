#!/usr/bin/env bash
# Builds the core and pngb64 once for each set of inflate/deflate backends
# CMake can leave out (zlib alone; libdeflate without ISA-L) and runs the
# tests of what those backends touch (the targets not built here are left out). The development build is the third
# set, with every backend.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in zlib-only libdeflate-only; do
    echo "== PNG backends: $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target pngb64 png_test cli_test convert_test \
        png_read_fuzz_replay cli_fuzz_replay data_uris_fuzz_replay
    ctest --test-dir "build/$preset" -j2 -E 'NOT_BUILT|binaries_|codec_fuzz_replay'
done
