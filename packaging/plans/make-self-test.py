#!/usr/bin/env python3
"""Writes self-test.toml, the simulated TRX-5520's self-test, from the board's datasheet.

Run it after changing a limit here: python3 packaging/plans/make-self-test.py
"""
import pathlib

# Output ranges and the input gain that reads each one whole.
RANGES = [  # (range word, full scale V, bipolar, input gain, tolerance V)
    ("+-10", 10.0, True, -1, 0.001),
    ("+-5", 5.0, True, -2, 0.0005),
    ("0-10", 10.0, False, 1, 0.001),
    ("0-5", 5.0, False, 2, 0.0005),
]
CODES = [0, 16384, 32768, 49152, 65535]


def volts(code, full_scale, bipolar):
    # The datasheet: offset binary on the bipolar ranges.
    if bipolar:
        return (code - 32768) * full_scale / 32768.0
    return code * full_scale / 65536.0


def num(v):
    return repr(float(v)) if not float(v).is_integer() else str(int(v)) if abs(v) < 1e15 else repr(v)


out = []
w = out.append
w("# The simulated TRX-5520's self-test, as its datasheet documents the board: the analog")
w("# outputs looped back to inputs 14 and 15, the digital ports looped back, the DC inputs 3 to")
w("# 13, the converter's dynamic figures on channel 0 and the time base's quantised rates.")
w("# Written by make-self-test.py beside it; change the limits there.")
w('name = "TRX-5520 self-test"')
w('board = "sim"')
w("device = 0")
w("")

for rng, fs, bipolar, gain, tol in RANGES:
    for code in CODES:
        other = 65535 - code
        tag = f"{rng} code {code}"
        w("[[step]]")
        w(f'name = "AO0 {tag}"')
        w('kind = "analog_output"')
        w("channel = 0")
        w(f'range = "{rng}"')
        w(f"code = {code}")
        w("")
        w("[[step]]")
        w(f'name = "AO1 {rng} code {other}"')
        w('kind = "analog_output"')
        w("channel = 1")
        w(f'range = "{rng}"')
        w(f"code = {other}")
        w("")
        w("[[step]]")
        w(f'name = "loopback {tag}"')
        w('kind = "acquire"')
        w(f"entries = [ {{ channel = 14, gain = {gain} }}, {{ channel = 15, gain = {gain} }} ]")
        w("rate = 10000")
        w("samples = 500")
        w("zero_correction = true")
        for entry, (out_no, c) in enumerate([(0, code), (1, other)]):
            w("  [[step.measure]]")
            w(f'  name = "AO{out_no} at code {c} on input {14 + entry}"')
            w('  kind = "average"')
            w(f"  entry = {entry}")
            w(f"  nominal = {volts(c, fs, bipolar)!r}")
            w(f"  tolerance = {tol}")
        w("")

w("[[step]]")
w('name = "DC inputs 3 to 13"')
w('kind = "acquire"')
w("entries = [ " + ", ".join(f"{{ channel = {ch} }}" for ch in range(3, 14)) + " ]")
w("rate = 10000")
w("samples = 1000")
w("zero_correction = true")
for entry, ch in enumerate(range(3, 14)):
    w("  [[step.measure]]")
    w(f'  name = "input {ch} at {ch - 8} V"')
    w('  kind = "average"')
    w(f"  entry = {entry}")
    w(f"  nominal = {ch - 8}")
    w("  tolerance = 0.001")
    w("  [[step.measure]]")
    w(f'  name = "input {ch} noise"')
    w('  kind = "rms"')
    w(f"  entry = {entry}")
    w("  min = 0.0001")
    w("  max = 0.0005")
w("")

# Whole periods of both (20 of the square wave, 10 of the triangle), so their averages are 0 and
# their RMS the waveform's own: 2.5 V for the square wave, 7.5 V / sqrt(3) for the triangle.
w("[[step]]")
w('name = "waveforms of inputs 1 and 2"')
w('kind = "acquire"')
w("entries = [ { channel = 1 }, { channel = 2 } ]")
w("rate = 100000")
w("samples = 4000")
w("zero_correction = true")
for entry, (ch, wave, rms) in enumerate([(1, "500 Hz square wave", 2.5),
                                         (2, "250 Hz triangle", 7.5 / 3 ** 0.5)]):
    w("  [[step.measure]]")
    w(f'  name = "input {ch} {wave} average"')
    w('  kind = "average"')
    w(f"  entry = {entry}")
    w("  nominal = 0")
    w("  tolerance = 0.001")
    w("  [[step.measure]]")
    w(f'  name = "input {ch} {wave} RMS"')
    w('  kind = "rms"')
    w(f"  entry = {entry}")
    w(f"  nominal = {rms!r}")
    w("  tolerance = 0.001")
w("")

w("[[step]]")
w('name = "channel 0 at the defaults"')
w('kind = "acquire"')
w("entries = [ { channel = 0, gain = -1 } ]")
w("rate = 100000")
w("samples = 5000")
for name, kind, limits in [
    ("1 kHz sine frequency", "fundamental_frequency", "nominal = 1000\n  tolerance_ppm = FREQ_PPM"),
    ("1 kHz sine level", "fundamental_level", "nominal = -6.0206\n  tolerance = LEVEL_DB"),
    ("SNR", "snr", "min = SNR_MIN"),
    ("SINAD", "sinad", "min = SINAD_MIN"),
    ("THD", "thd", "max = THD_MAX"),
    ("SFDR", "sfdr", "min = SFDR_MIN"),
    ("ENOB", "enob", "min = ENOB_MIN"),
]:
    w("  [[step.measure]]")
    w(f'  name = "{name}"')
    w(f'  kind = "{kind}"')
    w(f"  {limits}")
w("")

w("[[step]]")
w('name = "rate 30000 Hz"')
w('kind = "acquire"')
w("entries = [ { channel = 0 } ]")
w("rate = 30000")
w("samples = 300")
w("  [[step.measure]]")
w('  name = "actual rate of 30000 Hz: 10^7 / 333 tics"')
w('  kind = "actual_rate"')
w(f"  nominal = {1e7 / 333!r}")
w("  tolerance_ppm = 0.01")
w("")

for port in range(5):
    for pattern_name, values in [("walking one", [1 << b for b in range(8)]),
                                 ("walking zero", [0xFF ^ (1 << b) for b in range(8)])]:
        for bit, value in enumerate(values):
            tag = f"port {port} {pattern_name} bit {bit}"
            w("[[step]]")
            w(f'name = "write {tag}"')
            w('kind = "digital_output"')
            w(f"port = {port}")
            w(f"value = {value}")
            w("")
            w("[[step]]")
            w(f'name = "read {tag}"')
            w('kind = "digital_input"')
            w(f"port = {port}")
            w("  [[step.measure]]")
            w(f'  name = "port {port} reads {value}"')
            w('  kind = "value"')
            w(f"  nominal = {value}")
            w("  tolerance = 0")
            w("")

# Leave the board as it starts: outputs at 0 V, ports at 0.
for ch in (0, 1):
    w("[[step]]")
    w(f'name = "AO{ch} back to 0 V"')
    w('kind = "analog_output"')
    w(f"channel = {ch}")
    w("code = 32768")
    w("")
for port in range(5):
    w("[[step]]")
    w(f'name = "port {port} back to 0"')
    w('kind = "digital_output"')
    w(f"port = {port}")
    w("value = 0")
    w("")

LIMITS = {
    "FREQ_PPM": "10",
    "LEVEL_DB": "0.01",
    "SNR_MIN": "81.8",
    "SINAD_MIN": "81.8",
    "THD_MAX": "-90",
    "SFDR_MIN": "90",
    "ENOB_MIN": "13.3",
}
text = "\n".join(out)
for k, v in LIMITS.items():
    text = text.replace(k, v)
pathlib.Path(__file__).with_name("self-test.toml").write_text(text.rstrip("\n") + "\n")
