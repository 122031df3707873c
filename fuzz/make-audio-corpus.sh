#!/usr/bin/env bash
# Regenerates the seed corpus of the audio file fuzz target: short real files
# in the formats the reader meets (written by sox) and a few hostile headers.
# The corpus is checked in; run this only to rebuild it.
set -euo pipefail
cd "$(dirname "$0")"
out=corpus/audio
mkdir -p "$out"
sox=${SOX:-/usr/bin/sox}

tone() { # file, rate, channels, sox format options…
  local file=$1 rate=$2 channels=$3
  shift 3
  "$sox" -n -r "$rate" -c "$channels" "$@" "$out/$file" synth 0.005 sine 1000 vol 0.5
}
tone s16-stereo.wav 8000 2 -b 16 -e signed-integer
tone s24-stereo.wav 8000 2 -b 24 -e signed-integer
tone f32-stereo.wav 8000 2 -b 32 -e floating-point
tone u8-mono.wav 8000 1 -b 8 -e unsigned-integer
tone s16-mono-96k.wav 96000 1 -b 16 -e signed-integer
tone s16-stereo.aiff 8000 2 -b 16 -e signed-integer
tone s24-stereo.aiff 8000 2 -b 24 -e signed-integer
tone s8-mono.aiff 8000 1 -b 8 -e signed-integer
tone f32-stereo.aifc 8000 2 -b 32 -e floating-point
tone s16-stereo.au 8000 2 -b 16 -e signed-integer
tone s16-mono.flac 8000 1 -b 16

le() { # value bytes: the value's lowest bytes, little-endian
  local v=$1 n=$2 i
  for ((i = 0; i < n; i++)); do printf "\\x$(printf %02x $(((v >> (8 * i)) & 255)))"; done
}

# 44-byte PCM WAV header: format tag, channels, rate, bits, claimed data bytes,
# then the given number of zero bytes.
wav() { # file tag channels rate bits claimed actual
  local file=$1 tag=$2 channels=$3 rate=$4 bits=$5 claimed=$6 actual=$7
  local align=$((channels * bits / 8))
  {
    printf RIFF; le $((36 + claimed)) 4; printf WAVEfmt\ ; le 16 4
    le "$tag" 2; le "$channels" 2; le "$rate" 4; le $((rate * align)) 4; le "$align" 2; le "$bits" 2
    printf data; le "$claimed" 4
    head -c "$actual" /dev/zero
  } > "$out/$file"
}
wav hostile-rate-zero.wav 1 2 0 16 64 64
wav hostile-rate-1mhz.wav 1 2 1000000 16 64 64
wav hostile-65-channels.wav 1 65 44100 16 1300 1300
wav hostile-no-channels.wav 1 0 44100 16 64 64
wav hostile-short-data.wav 1 2 44100 16 4000000000 64
wav hostile-float-huge.wav 3 64 768000 32 4294967040 256
head -c 30 "$out/s16-stereo.wav" > "$out/hostile-cut-header.wav"

# Float samples that are not finite: 0.5, NaN, +infinity, −infinity (mono).
{
  printf RIFF; le 52 4; printf WAVEfmt\ ; le 16 4
  le 3 2; le 1 2; le 8000 4; le 32000 4; le 4 2; le 32 2
  printf data; le 16 4
  le 0x3F000000 4; le 0x7FC00000 4; le 0x7F800000 4; le 0xFF800000 4
} > "$out/hostile-not-finite.wav"

# A FLAC stream of its header alone (42 bytes) claiming 2^36 − 1 stereo frames
# at 768 kHz: 20 bits of rate, 3 of channels − 1, 5 of bits − 1, 36 of frames.
{
  printf 'fLaC\x80\x00\x00\x22'
  printf '\x10\x00\x10\x00\x00\x00\x00\x00\x00\x00'
  printf '\xbb\x80\x02\xff\xff\xff\xff\xff'
  head -c 16 /dev/zero
} > "$out/hostile-flac-huge-length.flac"
