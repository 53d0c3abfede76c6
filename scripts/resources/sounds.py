#!/usr/bin/env python3
"""Synthesizes the game's sounds as WAV files (standard library only).

The effects are short additive tones with exponential decays. The music is a
48-second ambient loop: slow pad chords, a low drone, sparse bells and a
breath of wind, written into a circular buffer so that every note's tail wraps
round to the start and the loop has no seam. scripts/make-resources.sh adds the
room (sox reverb on two laps of the loop, keeping the second) and encodes MP3.

Usage: sounds.py WORK_DIR   (writes NAME.wav for every sound)
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 44100
TAU = 2 * math.pi


def note(name):
    """Frequency of a note such as "A4", "F#5", "Bb3"."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    n = steps[name[0]]
    rest = name[1:]
    if rest[0] == "#":
        n, rest = n + 1, rest[1:]
    elif rest[0] == "b":
        n, rest = n - 1, rest[1:]
    return 440.0 * 2 ** ((n + 12 * (int(rest) - 4)) / 12)


def write_wav(path, channels):
    """channels: one or two lists of floats in -1..1."""
    n = len(channels[0])
    frames = bytearray()
    pack = struct.Struct("<h").pack
    for i in range(n):
        for ch in channels:
            v = max(-1.0, min(1.0, ch[i]))
            frames += pack(int(round(v * 32767)))
    with wave.open(path, "wb") as w:
        w.setnchannels(len(channels))
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def normalize(buf, peak):
    top = max(abs(v) for v in buf) or 1.0
    k = peak / top
    return [v * k for v in buf]


def fade_edges(buf, fade_in=0.002, fade_out=0.01):
    """Short fades so that no effect starts or stops with a click."""
    a, b = int(fade_in * RATE), int(fade_out * RATE)
    n = len(buf)
    for i in range(min(a, n)):
        buf[i] *= i / a
    for i in range(min(b, n)):
        buf[n - 1 - i] *= i / b
    return buf


# ------------------------------------------------------------------ effects

def add_partials(buf, start, freq, partials, glide=0.0, glide_time=0.03, attack=0.004):
    """Adds a struck tone: partials are (ratio, amplitude, decay seconds).
    `glide` bends the pitch down from (1 + glide) × freq at the start."""
    s0 = int(start * RATE)
    for ratio, amp, decay in partials:
        phase = 0.0
        n = min(len(buf) - s0, int(decay * 7 * RATE))
        for i in range(n):
            t = i / RATE
            f = freq * ratio * (1 + glide * math.exp(-t / glide_time))
            phase += TAU * f / RATE
            env = amp * math.exp(-t / decay) * min(1.0, t / attack)
            buf[s0 + i] += env * math.sin(phase)


def add_noise_burst(buf, start, amp, decay, rng, smooth=0.5):
    """A short puff of softened noise: the touch of a finger."""
    s0 = int(start * RATE)
    y = 0.0
    for i in range(min(len(buf) - s0, int(decay * 6 * RATE))):
        y += (rng.uniform(-1, 1) - y) * smooth
        buf[s0 + i] += amp * y * math.exp(-i / (decay * RATE))


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def marimba(freq, amp=1.0):
    # a bar's overtones sit near 4 and 10 times the fundamental
    return [(1, amp, 0.11), (3.93, amp * 0.22, 0.03), (9.8, amp * 0.05, 0.012)]


def bell(amp, decay):
    return [(1, amp, decay), (2.76, amp * 0.28, decay * 0.4), (5.4, amp * 0.1, decay * 0.18),
            (2.0, amp * 0.12, decay * 0.6)]


def msg_hero():
    """Another character speaks: two soft wooden notes, falling."""
    buf = silence(0.42)
    add_partials(buf, 0.0, note("E6"), marimba(1, 0.8), glide=0.03)
    add_partials(buf, 0.075, note("B5"), marimba(1, 1.0), glide=0.03)
    return normalize(fade_edges(buf), 0.72)


def msg_player():
    """The player's reply goes out: a quick rising pair with a breath."""
    rng = random.Random(2)
    buf = silence(0.36)
    add_noise_burst(buf, 0.0, 0.12, 0.02, rng, 0.25)
    add_partials(buf, 0.0, note("A5"), [(1, 0.7, 0.06), (2, 0.18, 0.03), (3, 0.06, 0.02)], glide=-0.06)
    add_partials(buf, 0.055, note("E6"), [(1, 1.0, 0.09), (2, 0.2, 0.04), (3, 0.05, 0.02)], glide=-0.04)
    return normalize(fade_edges(buf), 0.72)


def button_tap():
    """A crisp, small tick."""
    rng = random.Random(3)
    buf = silence(0.09)
    add_noise_burst(buf, 0.0, 0.5, 0.004, rng, 0.6)
    add_partials(buf, 0.0, 2100.0, [(1, 0.8, 0.012), (1.5, 0.3, 0.008)], attack=0.0008)
    return normalize(fade_edges(buf, 0.0005), 0.8)


def menu_tap():
    """A softer, lower, woody tock."""
    rng = random.Random(4)
    buf = silence(0.12)
    add_noise_burst(buf, 0.0, 0.25, 0.005, rng, 0.3)
    add_partials(buf, 0.0, 620.0, [(1, 0.9, 0.028), (2.7, 0.35, 0.012)], glide=0.08,
                 glide_time=0.01, attack=0.001)
    return normalize(fade_edges(buf, 0.0005), 0.75)


def switch():
    """A toggle: click, then a lower clack."""
    rng = random.Random(5)
    buf = silence(0.16)
    add_noise_burst(buf, 0.0, 0.4, 0.003, rng, 0.7)
    add_partials(buf, 0.0, 1700.0, [(1, 0.7, 0.01)], attack=0.0006)
    add_noise_burst(buf, 0.05, 0.3, 0.004, rng, 0.5)
    add_partials(buf, 0.05, 1050.0, [(1, 0.8, 0.016), (2.4, 0.2, 0.006)], attack=0.0006)
    return normalize(fade_edges(buf, 0.0005), 0.75)


def show_buttons():
    """The choices appear: three glassy notes climbing."""
    buf = silence(0.85)
    for k, name in enumerate(("A5", "C#6", "E6")):
        add_partials(buf, 0.065 * k, note(name), bell(0.55 + 0.15 * k, 0.22), attack=0.003)
    return normalize(fade_edges(buf, 0.002, 0.08), 0.7)


def rewind():
    """The reminder: a breath drawn backwards into three mountain bells."""
    rng = random.Random(6)
    buf = silence(2.2)
    # a reversed bell swell
    swell = silence(0.42)
    add_partials(swell, 0.0, note("B5"), bell(0.5, 0.25))
    add_noise_burst(swell, 0.0, 0.05, 0.12, rng, 0.08)
    swell.reverse()
    for i, v in enumerate(swell):
        buf[i] += v
    for k, (name, amp) in enumerate((("E6", 0.9), ("B5", 0.75), ("G#5", 0.85))):
        add_partials(buf, 0.42 + 0.2 * k, note(name), bell(amp, 0.5 if k < 2 else 0.8))
    return normalize(fade_edges(buf, 0.005, 0.2), 0.75)


# -------------------------------------------------------------------- music

LOOP = 48.0  # seconds
CHORDS = [  # one every 12 s: Dmaj9, Bm7(11), Gmaj7, A6sus
    ["D3", "A3", "F#4", "E5", "C#5"],
    ["B2", "F#3", "D4", "E4", "A4"],
    ["G2", "D3", "B3", "F#4", "A4"],
    ["A2", "E3", "B3", "D4", "F#4"],
]
# sparse bells over the pads: (time in the loop, note)
BELLS = [(1.5, "F#5"), (4.2, "A5"), (7.0, "E5"), (13.5, "D5"), (16.4, "F#5"), (19.8, "B4"),
         (25.0, "B5"), (28.1, "A5"), (31.6, "F#5"), (37.2, "E5"), (40.5, "A5"), (44.0, "D6")]


class Loop:
    """A stereo circular buffer; everything added wraps round."""

    def __init__(self, seconds):
        self.n = int(seconds * RATE)
        self.left = [0.0] * self.n
        self.right = [0.0] * self.n

    def add(self, start, values, pan):
        gl, gr = math.cos((pan + 1) * math.pi / 4), math.sin((pan + 1) * math.pi / 4)
        s0, n, left, right = int(start * RATE), self.n, self.left, self.right
        for i, v in enumerate(values):
            j = (s0 + i) % n
            left[j] += v * gl
            right[j] += v * gr


def pad_note(freq, seconds, attack, release, amp, rng):
    """A slow, soft string-like voice: three slightly detuned sines with a
    faint second harmonic, rising and falling with raised-cosine edges."""
    n = int(seconds * RATE)
    detune = (0.9965, 1.0, 1.0037)
    phases = [rng.uniform(0, TAU) for _ in detune]
    steps = [TAU * freq * d / RATE for d in detune]
    a, r = int(attack * RATE), int(release * RATE)
    out = [0.0] * n
    p0, p1, p2 = phases
    s0, s1, s2 = steps
    for i in range(n):
        if i < a:
            env = 0.5 - 0.5 * math.cos(math.pi * i / a)
        elif i > n - r:
            env = 0.5 - 0.5 * math.cos(math.pi * (n - i) / r)
        else:
            env = 1.0
        p0 += s0
        p1 += s1
        p2 += s2
        out[i] = amp * env * (math.sin(p0) + math.sin(p1) + math.sin(p2)
                              + 0.18 * math.sin(2 * p1)) / 3.2
    return out


def music_bg():
    rng = random.Random(48)
    loop = Loop(LOOP)
    slot = LOOP / len(CHORDS)
    # pads: each chord swells in over 4 s before its slot and fades after it
    for k, chord in enumerate(CHORDS):
        for m, name in enumerate(chord):
            amp = 0.085 if m < 2 else 0.06
            values = pad_note(note(name), slot + 6.0, 4.5, 5.0, amp, rng)
            loop.add(k * slot - 2.5, values, (-0.5, 0.5, -0.25, 0.3, 0.0)[m % 5])
    # a drone on D that breathes once per chord; its period divides the loop
    drone_f = round(note("D2") * LOOP) / LOOP
    fifth_f = round(note("A2") * LOOP) / LOOP
    drone = [0.0] * loop.n
    for i in range(loop.n):
        t = i / RATE
        breath = 0.75 + 0.25 * math.cos(TAU * t / slot)
        drone[i] = 0.07 * breath * (math.sin(TAU * drone_f * t) + 0.4 * math.sin(TAU * fifth_f * t))
    loop.add(0, drone, 0.0)
    # bells
    for m, (t0, name) in enumerate(BELLS):
        buf = silence(4.0)
        add_partials(buf, 0.0, note(name), bell(0.07, 1.1), attack=0.006)
        loop.add(t0, buf, 0.55 if m % 2 else -0.55)
    # wind: softened noise, cross-faded over the seam, swelling twice a loop
    extra = int(3.0 * RATE)
    for side, pan in ((0, -0.8), (1, 0.8)):
        noise_rng = random.Random(100 + side)
        y1 = y2 = 0.0
        raw = []
        for _ in range(loop.n + extra):
            y1 += (noise_rng.uniform(-1, 1) - y1) * 0.02
            y2 += (y1 - y2) * 0.02
            raw.append(y2)
        wind = raw[:loop.n]
        # blend into the start the noise that runs on past the end of the
        # loop, so that the last sample flows into the first
        for i in range(extra):
            w = i / extra
            wind[i] = raw[i] * math.sqrt(w) + raw[loop.n + i] * math.sqrt(1 - w)
        for i in range(loop.n):
            t = i / RATE
            wind[i] *= 0.55 * (0.6 + 0.4 * math.cos(TAU * (t / (LOOP / 2)) + side * 1.7))
        loop.add(0, wind, pan)
    peak = max(max(abs(v) for v in loop.left), max(abs(v) for v in loop.right))
    k = 0.5 / peak
    return [v * k for v in loop.left], [v * k for v in loop.right]


EFFECTS = {
    "msg_hero": msg_hero,
    "msg_player": msg_player,
    "button_tap": button_tap,
    "menu_tap": menu_tap,
    "switch": switch,
    "show_buttons": show_buttons,
    "rewind": rewind,
}


def main():
    work = sys.argv[1]
    os.makedirs(work, exist_ok=True)
    only = sys.argv[2:]
    for name, make in EFFECTS.items():
        if not only or name in only:
            write_wav(os.path.join(work, name + ".wav"), [make()])
    if not only or "music_bg" in only:
        write_wav(os.path.join(work, "music_bg.wav"), list(music_bg()))


if __name__ == "__main__":
    main()
