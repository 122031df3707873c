#!/usr/bin/env python3
"""Writes the seed corpus of the project document fuzz target into corpus/document/.

The corpus is committed; run this again only to change it. The seeds are whole
documents (every record and field present, an instrument source, the empty
object), their truncations, and hostile texts: deep nesting, numbers beyond a
double or a 64-bit integer, invalid UTF-8, duplicate keys, nulls and wrong
types in every place.
"""

import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "document")


def slot(identity=None, state=None, sequence=None):
    record = {
        "isEnabled": True,
        "trackedParameters": [
            {"id": "0", "name": "Mix", "isIncluded": True, "lfoIndex": 2, "lfoAmount": -0.25,
             "lfoBipolar": True, "value": 0.75},
            {"id": "18446744073709551615", "name": "Gain", "isIncluded": False, "lfoAmount": 0.5,
             "lfoBipolar": False},
        ],
        "feedbackIterations": 2.0, "iterationDeviation": 0.1, "loopBackTo": 1, "loopIterations": 3.0,
        "notePitch": 64.0, "noteVelocity": 90.0, "evolvePitch": True, "evolveVelocity": False,
        "playsMIDIFile": sequence is not None, "noteLengthExponent": -3, "midiLoop": True,
        "midiTranspose": -12.0, "midiIsEdited": False,
    }
    if identity:
        record["identity"] = identity
    if state:
        record["stateBase64"] = state
    if sequence:
        record["midiSequence"] = sequence
    return record


vst3 = {"format": "vst3", "kind": "effect", "name": "ZamDelay", "manufacturer": "Damien Zammit",
        "vst3ClassID": "5A616D44656C61795A616D4444656C61", "vst3Path": "/usr/lib/vst3/ZamDelay.vst3"}
au = {"format": "au", "kind": "instrument", "name": "Piano", "manufacturer": "Maker",
      "auType": 1635085685, "auSubType": 1886220641, "auManufacturer": 1298230113}
reverb = {"format": "mod", "kind": "effect", "name": "Reverb", "manufacturer": "Tidewhelk", "moduleType": "reverb"}
pitch = {"format": "mod", "kind": "effect", "name": "Pitch", "manufacturer": "Tidewhelk", "moduleType": "pitch"}
sequence = {"name": "Theme", "lengthBeats": 8.0, "notes": [
    {"start": 0.0, "duration": 1.0, "pitch": 60, "velocity": 100},
    {"start": 1.5, "duration": 0.5, "pitch": 67.0, "velocity": 80}]}
entries = [{"parameterID": 0, "value": 0.5, "isIncluded": True},
           {"parameterID": 18446744073709551615, "value": 1.0, "isIncluded": False}]

full = {
    "formatVersion": 1, "appVersion": "0.1.0", "savedAt": "2024-05-01T12:00:00Z",
    "source": {
        "mode": "sample",
        "sample": {"path": "/home/user/Samples/kick.wav", "relativePath": "Source/kick.wav",
                   "fileName": "kick.wav", "duration": 1.25},
        "sampleStart": 0.1, "sampleEnd": -1.0, "sampleFadeIn": 0.01, "sampleFadeOut": 0.2,
        "sampleReversed": True,
        "samplerPitch": slot(pitch),
        "instrument": slot(au, "AAEC", sequence),
    },
    "effectChain": {
        "modules": [{"type": "delay", "isEnabled": True, "parameterValues": {"time": 0.25}}],
        "plugins": [slot(vst3, "c3RhdGU="), slot(reverb), slot()],
    },
    "evolve": {"deviation": 0.07, "bpm": 120.0, "autoGenerations": 4, "autoPick": "all",
               "samplesPerEvolve": 8, "input": "renderChild", "inheritDNA": False},
    "lfo": {"selectedIndex": 1, "curves": [
        {"mode": "lfo", "points": [{"x": 0.0, "y": 1.0}, {"x": 1.0, "y": 0.0}], "bends": [0.5],
         "rateMode": "sync", "syncExponent": -3, "syncKind": "triplet", "triplet": True, "dotted": False, "hz": 1.0},
        {"mode": "envelope", "points": [{"x": 0.0, "y": 0.0}, {"x": 0.5, "y": 1.0}, {"x": 1.0, "y": 0.0}],
         "bends": [0.2, 0.8], "rateMode": "hz", "syncExponent": -2, "syncKind": "straight",
         "triplet": False, "dotted": True, "hz": 3.5}]},
    "creatures": {"startCombination": 12, "randomGenes": [i / 16 for i in range(16)]},
    "startingPoint": {
        "chain": [{"pluginID": "vst3:ZamDelay", "entries": entries}, {"entries": []}],
        "sampler": {"pluginID": "mod:Pitch", "entries": entries[:1]},
        "instrument": {"slot": {"pluginID": "au:1:2:3", "entries": []}, "pitch": 60.0, "velocity": 100.0,
                       "transpose": 0.0, "evolvePitch": False, "evolveVelocity": True}},
}


def text(value):
    return json.dumps(value, indent=2, sort_keys=True).encode()


files = {}
files["full.evosys"] = text(full)
files["empty-object.evosys"] = b"{}"
instrument = json.loads(json.dumps(full))
instrument["source"]["mode"] = "instrument"
del instrument["source"]["sample"]
files["instrument-source.evosys"] = text(instrument)

whole = files["full.evosys"]
for fraction in (1, 3, 5, 7):
    files["truncated-%d.evosys" % fraction] = whole[: len(whole) * fraction // 8]

files["deep-arrays.evosys"] = b'{"unknown": ' + b"[" * 20000 + b"]" * 20000 + b"}"
files["deep-objects.evosys"] = b'{"source": ' + b'{"a": ' * 5000 + b"{}" + b"}" * 5000 + b"}"
files["nesting-at-the-limit.evosys"] = b'{"unknown": ' + b"[" * 127 + b"]" * 127 + b"}"
files["unterminated-nesting.evosys"] = b"{" + b'"a":[' * 5000
files["brackets-in-strings.evosys"] = b'{"appVersion": "' + b"[{" * 5000 + b'\\"]}"}'
files["huge-real.evosys"] = b'{"evolve": {"bpm": 1e400}}'
files["tiny-real.evosys"] = b'{"evolve": {"bpm": 1e-400, "deviation": -0.0}, "source": {"sampleStart": -0}}'
files["integers-beyond-64-bits.evosys"] = (
    b'{"formatVersion": 18446744073709551616, "lfo": {"selectedIndex": 9223372036854775808},'
    b' "effectChain": {"plugins": [{"loopBackTo": -9223372036854775809, "noteLengthExponent": 18446744073709551615,'
    b' "identity": {"format": "au", "auType": 4294967296, "auSubType": -1, "auManufacturer": 4294967295}}]},'
    b' "startingPoint": {"chain": [{"entries": [{"parameterID": 18446744073709551616, "value": 0.5, "isIncluded": true}]}]}}')
files["largest-identifiers.evosys"] = (
    b'{"startingPoint": {"chain": [{"entries": [{"parameterID": 18446744073709551615, "value": 0.5, "isIncluded": true}]}]},'
    b' "effectChain": {"plugins": [{"trackedParameters": [{"id": "18446744073709551615"}, {"id": "18446744073709551616"},'
    b' {"id": "-1"}, {"id": "+5"}, {"id": " 7"}]}]}}')
files["whole-reals-as-integers.evosys"] = (
    b'{"formatVersion": 2.0, "evolve": {"autoGenerations": 2.0, "samplesPerEvolve": 16.0, "bpm": 90},'
    b' "lfo": {"selectedIndex": 1.5}, "source": {"sampleEnd": -5}}')
files["bad-utf8.evosys"] = b'{"appVersion": "\xff\xfe", "savedAt": "\xc3"}'
files["bad-utf8-in-unknown.evosys"] = b'{"unknown": "\xed\xa0\x80"}'
files["escapes.evosys"] = (
    b'{"appVersion": "\\u0000\\/\\"\\\\\\b\\f\\n\\r\\t\\ud83d\\ude00", "savedAt": "\\ud800"}')
files["escaped-surrogate-pair.evosys"] = b'{"source": {"sample": {"path": "\\/tmp\\/\\ud83c\\udfb5.wav"}}}'
files["duplicate-keys.evosys"] = (
    b'{"formatVersion": 1, "formatVersion": 2, "source": {"mode": "instrument"}, "source": {"mode": "sample",'
    b' "sampleStart": 1, "sampleStart": 2}}')
files["format-version-text.evosys"] = b'{"formatVersion": "2"}'
files["format-version-2.evosys"] = b'{"formatVersion": 2}'
files["tracked-parameter-number.evosys"] = b'{"effectChain": {"plugins": [{"trackedParameters": [3]}]}}'

nulls = {key: None for key in full}
nulls["source"] = {key: None for key in full["source"]}
nulls["effectChain"] = {"modules": None, "plugins": [{key: None for key in slot(vst3, "AA==", sequence)}]}
files["nulls.evosys"] = text(nulls)
wrong = {key: [1, "x"] for key in full}
wrong["source"] = {key: "text" for key in full["source"]}
wrong["effectChain"] = {"modules": {}, "plugins": [{key: {"x": 1} for key in slot(vst3, "AA==", sequence)}]}
wrong["lfo"] = {"selectedIndex": "0", "curves": [{key: True for key in full["lfo"]["curves"][0]}]}
files["wrong-types.evosys"] = text(wrong)
files["not-an-object.evosys"] = b"[1, 2, 3]"
files["a-string.evosys"] = b'"document"'
files["empty.evosys"] = b""
files["trailing-text.evosys"] = b"{} {}"

os.makedirs(OUT, exist_ok=True)
for name, data in files.items():
    with open(os.path.join(OUT, name), "wb") as out:
        out.write(data)
print("wrote", len(files), "files to", OUT)
