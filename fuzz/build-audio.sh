#!/usr/bin/env bash
# Builds the audio file fuzz target with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer:
#   fuzz/build-audio.sh [output directory, default build-fuzz]
# Run it, for example for ten minutes with a 2 GB memory limit:
#   build-fuzz/audio-file-fuzz -max_total_time=600 -rss_limit_mb=2048 \
#       -artifact_prefix=build-fuzz/ build-fuzz/audio-corpus fuzz/corpus/audio
# (the first folder collects new inputs; the checked-in seeds stay as they are).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz}"
mkdir -p "$out" "$out/audio-corpus"

clang++ -std=c++20 -O1 -g -fPIC -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined \
  -Wall -Wextra -Werror \
  -I"$root/src" \
  $(pkg-config --cflags Qt6Core sndfile) \
  "$root/fuzz/AudioFileFuzz.cpp" \
  "$root/src/engine/AudioFileImport.cpp" \
  "$root/src/core/AudioBuffer.cpp" \
  $(pkg-config --libs Qt6Core sndfile) \
  -o "$out/audio-file-fuzz"
echo "built $out/audio-file-fuzz"
