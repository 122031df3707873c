#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan into build-fuzz/
# (or the folder given as the first argument). Run a reader's target for ten
# minutes, within 2 GiB, starting from its seed corpus:
#
#   fuzz/build.sh
#   mkdir -p build-fuzz/corpus-midi build-fuzz/corpus-audio build-fuzz/corpus-document
#   build-fuzz/midi_file_fuzzer -rss_limit_mb=2048 -max_total_time=600 \
#       -timeout=10 build-fuzz/corpus-midi fuzz/corpus/midi
#   build-fuzz/audio_file_fuzzer -rss_limit_mb=2048 -max_total_time=600 \
#       -timeout=10 build-fuzz/corpus-audio fuzz/corpus/audio
#   build-fuzz/document_fuzzer -rss_limit_mb=2048 -max_total_time=600 \
#       -timeout=10 build-fuzz/corpus-document fuzz/corpus/document
#
# New inputs go to build-fuzz/corpus-*; the committed seeds stay as they are
# (fuzz/make-midi-corpus.py, fuzz/make-audio-corpus.sh and
# fuzz/make-document-corpus.py write them).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-fuzz}"
cmake -S fuzz -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build_dir"
