#!/usr/bin/env python3
"""Writes the seed corpus of the MIDI file fuzz target into corpus/midi/.

The corpus is committed; run this again only to change it. Files are small
standard MIDI files: well-formed ones (the writer's own output, a running-status
file from csvmidi) and damaged or hostile ones that must be refused or read in
part, never crash.
"""

import os
import random
import shutil
import subprocess
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "midi")

END = bytes([0x00, 0xFF, 0x2F, 0x00])


def chunk(kind, data):
    return kind + struct.pack(">I", len(data)) + data


def header(division, fmt=1, tracks=1):
    return chunk(b"MThd", struct.pack(">HHH", fmt, tracks, division))


def smf(division, tracks, fmt=None):
    if fmt is None:
        fmt = 0 if len(tracks) == 1 else 1
    return header(division, fmt, len(tracks)) + b"".join(chunk(b"MTrk", t) for t in tracks)


def quantity(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(groups))


files = {}

# The writer's output for a one-note sequence named "A" at 120 bpm.
worked = bytes.fromhex(
    "4D546864000000060000000101E0" "4D54726B00000022"
    "00FF510307A120" "00FF580404021808" "00FF030141"
    "00903C64" "8360803C00" "8B20FF2F00")
files["writer-worked-example.mid"] = worked
# The writer's output for a sequence without notes.
files["writer-no-notes.mid"] = bytes.fromhex(
    "4D546864000000060000000101E0" "4D54726B00000013"
    "00FF510307A120" "00FF580404021808" "8740FF2F00")

note = bytes([0x00, 0x90, 60, 100, 0x04, 0x80, 60, 0])
files["format1-three-tracks.mid"] = smf(4, [
    bytes([0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x20, 0xFF, 0x2F, 0x00]),
    bytes([0x00, 0x90, 64, 100, 0x04, 0x80, 64, 64]) + END,
    bytes([0x00, 0x90, 60, 80, 0x08, 0x80, 60, 0]) + END])
files["overlapping-one-pitch.mid"] = smf(100, [bytes([
    0x00, 0x90, 60, 100, 0x64, 0x90, 60, 101, 0x64, 0x80, 60, 0, 0x64, 0x80, 60, 0,
    0x00, 0x91, 60, 80, 0x00, 0x90, 60, 70, 0x64, 0x81, 60, 0, 0x00, 0x80, 60, 0]) + END])
files["running-status.mid"] = smf(4, [bytes([0x00, 0x90, 60, 100, 0x00, 62, 90, 0x04, 60, 0, 0x00, 62, 0]) + END])
files["other-channel-messages.mid"] = smf(4, [bytes([
    0x00, 0xC0, 5, 0x00, 6, 0x00, 0xE0, 0x00, 0x40, 0x00, 0xB0, 7, 100, 0x00, 0xA0, 60, 10,
    0x00, 0xD0, 3, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x90, 60, 100, 0x04, 0x80, 60, 0]) + END])
files["format2-many-tracks.mid"] = smf(96, [note + END] * 40, fmt=2)
files["longer-header-unknown-chunk.mid"] = (
    chunk(b"MThd", bytes([0, 1, 0, 0, 0, 4, 9, 9, 9, 9])) + chunk(b"XFIH", b"\x01\x02\x03")
    + chunk(b"MTrk", note + END))

# Refused outright.
files["empty.mid"] = b""
files["thirteen-bytes.mid"] = smf(4, [note + END])[:13]
files["wave-file.mid"] = b"RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00" + b"\x00" * 24
files["header-length-5.mid"] = b"MThd\x00\x00\x00\x05\x00\x00\x00\x01\x00\x60" + chunk(b"MTrk", note)
files["smpte.mid"] = header(0xE728) + chunk(b"MTrk", note + END)
files["division-0.mid"] = header(0) + chunk(b"MTrk", note + END)
files["meta-only.mid"] = smf(96, [bytes([0x00, 0xFF, 0x03, 0x02, 0x68, 0x69]) + END])
files["note-offs-only.mid"] = smf(96, [bytes([0x00, 0x80, 60, 0, 0x00, 0x90, 61, 0]) + END])

# Damaged: read in part.
valid = smf(96, [bytes([0x00, 0xFF, 0x03, 0x03]) + b"abc" + note * 4 + END])
for cut in (14, 20, 22, 27, 30, 33, len(valid) - 2):
    files["truncated-at-%d.mid" % cut] = valid[:cut]
files["track-length-too-long.mid"] = header(4) + b"MTrk\xff\xff\xff\xff" + note
files["header-length-huge.mid"] = b"MThd\xff\xff\xff\xf0\x00\x00\x00\x01\x00\x60" + chunk(b"MTrk", note)
files["five-byte-delta.mid"] = smf(4, [bytes([0x00, 0x90, 60, 100, 0x81, 0x80, 0x80, 0x80, 0x00, 0x80, 60, 0])])
files["five-byte-meta-length.mid"] = smf(4, [note + bytes([0x00, 0xFF, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00])])
files["sysex-length-huge.mid"] = smf(4, [note + bytes([0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0x01])])
files["meta-type-last.mid"] = smf(4, [note + bytes([0x00, 0xFF])])
files["pitch-status-byte.mid"] = smf(4, [note + bytes([0x00, 0x90, 0xC8, 100, 0x04, 0x80, 0xC8, 0])])
files["velocity-status-byte.mid"] = smf(4, [bytes([0x00, 0x90, 60, 0x90, 62, 0x04, 0x80, 62, 0])])
files["running-status-first.mid"] = smf(4, [bytes([0x00, 60, 100]) + note])
files["running-status-after-meta.mid"] = smf(4, [bytes([0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x01, 0x41, 0x04, 60, 0])])
files["running-status-after-sysex.mid"] = smf(4, [bytes([0x00, 0x90, 60, 100, 0x04, 0xF0, 0x01, 0xF7, 0x00, 62, 90,
                                                         0x04, 0xF7, 0x00, 0x00, 60, 0, 0x04, 62, 0]) + END])
files["running-status-after-meta-none-before.mid"] = smf(4, [bytes([0x00, 0xFF, 0x01, 0x01, 0x41, 0x00, 60, 100]) + note])
files["system-common.mid"] = smf(4, [bytes([0x00, 0x90, 60, 100, 0x04, 0xF2, 0x00, 0x00]) + note])
files["notes-left-open.mid"] = smf(4, [b"".join(bytes([0x01, 0x90 | (i % 16), i % 128, 1 + i % 127]) for i in range(300))])
# Far-apart events: times beyond what the writer may put in one delta.
far = b"".join(bytes([0x8F, 0xFF, 0xFF, 0x7F, 0x90 | (i % 2), 60, 100]) for i in range(8))
files["far-apart-events.mid"] = smf(1, [far + END])
files["long-note-division-1.mid"] = smf(1, [bytes([0x00, 0x90, 60, 100]) + quantity(0x0FFFFFFF) + bytes([0x80, 60, 0]) + END])

rng = random.Random(20240611)
for index in range(4):
    files["garbage-%d.mid" % index] = bytes(rng.randrange(256) for _ in range(200 + 100 * index))
    noisy = bytearray(valid)
    for _ in range(6):
        noisy[rng.randrange(14, len(noisy))] = rng.randrange(256)
    files["flipped-bytes-%d.mid" % index] = bytes(noisy)

os.makedirs(OUT, exist_ok=True)
for name, data in files.items():
    with open(os.path.join(OUT, name), "wb") as out:
        out.write(data)

# A running-status file written by an independent writer, when it is at hand.
csvmidi = shutil.which("csvmidi")
if csvmidi:
    csv = ("0, 0, Header, 1, 2, 192\n1, 0, Start_track\n1, 0, Tempo, 500000\n1, 768, End_track\n"
           "2, 0, Start_track\n2, 0, Program_c, 0, 5\n"
           + "".join("2, %d, Note_on_c, 0, %d, %d\n2, %d, Note_on_c, 0, %d, 0\n" % (t * 96, 60 + t, 80, t * 96 + 90, 60 + t)
                     for t in range(8))
           + "2, 768, End_track\n0, 0, End_of_file\n")
    subprocess.run([csvmidi, "-z", "-", os.path.join(OUT, "csvmidi-running-status.mid")],
                          input=csv.encode(), check=True)
print("wrote", len(files) + (1 if csvmidi else 0), "files to", OUT)
