#!/usr/bin/python3
"""Synthesises the game's sounds as 16-bit mono WAVE files, so that no recording is needed.

    soundgen.py OUT.wav KIND [--seconds S] [--rate HZ] [--seed N]

KIND is one of
  blip      a short rising tone (a menu highlight)
  select    two quick tones, the second higher (a menu choice)
  menutune  a looping tune of pad chords, a bass and an arpeggio (A minor, F, C, G)
  gametune  a slower, quieter looping tune (D minor, B flat, F, C)
  wind      a loop of soft rushing noise with slow gusts
  water     a loop of small waves lapping
  birds     a loop of scattered bird chirps
  bell      one stroke of a bell, ringing out (not a loop)
  lift_start, lift_move, lift_stop
            a lift's machinery: the brake letting go over a rising hum, a looping motor hum, a
            falling hum and the brake's thump
  step_hard, step_soft, step_wood
            a footstep on stone or concrete (a short bright scuff), on grass or earth (a soft
            rustle), on boards (a hollow knock)
  bodyfall  a body hitting the ground: a heavy thud and a little rustle
  cough     three coughs, each a rough burst of breath
  pain      a short cry, falling in pitch (the seed changes the voice a little)
  pistol, rifle
            a shot: a sharp crack ringing out (the rifle's louder, lower and longer)
  reload    a magazine taken out and clicked home: two metal clicks
  knife     the swish of a blade through the air
  stab, punch
            a blade striking flesh; a fist striking (a dull thump)
  changeweapon
            a weapon brought up or lowered: a rustle of cloth and a sling's metal clink
  glass_crush
            a pane of glass breaking: a crash and the shards tinkling down (three seeds, three panes)
  grenade_tick, grenade_bounce
            a grenade's lever clicking; a grenade knocking on the ground
  keyclick, keyselect, keycancel
            the key binding table's: a key's click (the seed 1 to 7 steps its pitch), a cell
            chosen (a rising pair), a wait cancelled (a falling pair)
Loops (the tunes, wind, water, birds) end where they begin, so that a sound played over and over
has no seam; the tunes last a whole number of their bars (--seconds is rounded to it). The same
arguments always write the same file (noise comes from a seeded generator of its own). Default
rate 22050 Hz; default lengths: 0.08 s (blip), 0.2 s (select), 16 s (menutune), 24 s (gametune),
12 s (the noises), 3 s (bell); the short sounds of the people and their weapons have lengths of
their own (DEFAULT_SECONDS). Spoken lines are not a KIND: the content build calls speak() with
the line's text, which espeak-ng reads, guard_voice() for the guards' two voices and radio_voice()
for the radio's three.
"""
import argparse
import math
import struct
import sys


def write_wave(path, samples, rate):
    """A RIFF WAVE file, 16-bit mono PCM; samples are floats in -1..1 (clipped)."""
    data = bytearray()
    for v in samples:
        data += struct.pack("<h", max(-32767, min(32767, int(round(v * 32767)))))
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1, 1, rate,
                         rate * 2, 2, 16, b"data", len(data))
    with open(path, "wb") as handle:
        handle.write(header + bytes(data))


class Noise:
    """xorshift32: the same sequence for the same seed on every machine."""

    def __init__(self, seed):
        self.state = (seed * 2654435761) & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0  # -1..1

    def uniform(self, low, high):
        return low + (high - low) * (self.next() + 1.0) / 2.0


def normalise(samples, peak):
    top = max(1e-9, max(abs(v) for v in samples))
    return [v * peak / top for v in samples]


def seamless(samples, n, fade):
    """The first n samples of a rendering n + fade long, its tail faded into its head."""
    out = samples[:n]
    for i in range(fade):
        t = i / fade
        out[i] = out[i] * t + samples[n + i] * (1.0 - t)
    return out


def tone(rate, seconds, f0, f1, decay):
    n = int(rate * seconds)
    out, phase = [], 0.0
    for i in range(n):
        t = i / n
        f = f0 + (f1 - f0) * t
        phase += 2 * math.pi * f / rate
        attack = min(1.0, i / (0.004 * rate))
        out.append(math.sin(phase) * attack * math.exp(-decay * t))
    return out


def midi(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def tune(rate, seconds, chords, bar, volume, arpeggio_every):
    """Chords (root MIDI note, minor?) one a bar, rendered into a circular buffer so that the notes
    ringing past the end come round into the start."""
    bars = max(len(chords), int(round(seconds / bar / len(chords))) * len(chords))
    n = int(rate * bar * bars)
    buf = [0.0] * n

    def add_note(start, length, freq, level, attack, partials):
        count = int(length * rate)
        s0 = int(start * rate)
        w = 2 * math.pi * freq / rate
        a = max(1, int(attack * rate))
        for i in range(count):
            env = min(1.0, i / a) * math.exp(-3.0 * i / count)
            v = 0.0
            for k, amp in partials:
                v += amp * math.sin(w * k * i)
            buf[(s0 + i) % n] += level * env * v

    for b in range(bars):
        root, minor = chords[b % len(chords)]
        third = root + (3 if minor else 4)
        notes = (root, third, root + 7)
        t = b * bar
        for note in notes:  # the pad: soft, long, slow to come in
            add_note(t, bar * 1.6, midi(note), 0.16, 0.4, ((1, 1.0), (2, 0.25)))
        add_note(t, bar * 0.9, midi(root - 12), 0.3, 0.01, ((1, 1.0), (2, 0.4), (3, 0.15)))  # the bass
        steps = int(bar / arpeggio_every)
        pattern = (notes[0] + 12, notes[1] + 12, notes[2] + 12, notes[1] + 12)
        for s in range(steps):  # the arpeggio: plucked, an octave up
            add_note(t + s * arpeggio_every, arpeggio_every * 2.5, midi(pattern[s % 4]), 0.1, 0.005,
                     ((1, 1.0), (2, 0.5), (3, 0.2)))
    return normalise(buf, volume)


def wind(rate, seconds, rng):
    n, fade = int(rate * seconds), int(rate * 1.0)
    out, low, lower = [], 0.0, 0.0
    for i in range(n + fade):
        t = i / rate
        low += (rng.next() - low) * 0.05
        lower += (low - lower) * 0.08
        gust = 0.55 + 0.3 * math.sin(2 * math.pi * t / 5.3) + 0.15 * math.sin(2 * math.pi * t / 2.1 + 1.0)
        out.append(lower * gust)
    return normalise(seamless(out, n, fade), 0.6)


def water(rate, seconds, rng):
    n, fade = int(rate * seconds), int(rate * 0.5)
    total = n + fade
    envelope = [0.0] * total
    t = 0.0
    while t < seconds + 0.5:  # a wave every 0.4 to 1.1 s, rising fast and running out slowly
        start, length = int(t * rate), int(rng.uniform(0.3, 0.7) * rate)
        level = rng.uniform(0.4, 1.0)
        for i in range(length):
            if start + i < total:
                x = i / length
                envelope[start + i] += level * min(1.0, x * 8.0) * (1.0 - x) ** 2
        t += rng.uniform(0.4, 1.1)
    out, low = [], 0.0
    for i in range(total):
        low += (rng.next() - low) * 0.25
        out.append(low * (0.15 + envelope[i]))
    return normalise(seamless(out, n, fade), 0.6)


def birds(rate, seconds, rng):
    n = int(rate * seconds)
    buf = [0.0] * n
    t = 0.3
    while t < seconds:
        base = rng.uniform(2200.0, 4200.0)
        chirps = int(rng.uniform(1, 4.99))
        for c in range(chirps):  # a call of one to four chirps, each a quick downward sweep
            length = int(rng.uniform(0.05, 0.12) * rate)
            start = int((t + c * 0.15) * rate)
            phase = 0.0
            for i in range(length):
                x = i / length
                f = base * (1.25 - 0.45 * x)
                phase += 2 * math.pi * f / rate
                buf[(start + i) % n] += math.sin(phase) * math.sin(math.pi * x) * (0.6 + 0.4 * math.sin(40 * x))
        t += rng.uniform(0.6, 2.2)
    return normalise(buf, 0.5)


def bell(rate, seconds):
    """A struck bell: the partials of a church bell (hum, prime, minor third, fifth, octave and two
    higher ones, as ratios of the prime) over a short strike, the higher ones dying away faster, so
    that the hum rings on; it fades to silence by the end."""
    prime = 440.0
    partials = ((0.5, 0.5, 1.2), (1.0, 1.0, 1.8), (1.2, 0.6, 2.4), (1.5, 0.35, 3.0), (2.0, 0.45, 3.5),
                (2.5, 0.2, 5.0), (3.0, 0.15, 6.0))
    n = int(rate * seconds)
    out = []
    for i in range(n):
        t = i / rate
        strike = min(1.0, i / (0.002 * rate))
        tail = 1.0 - max(0.0, (t - 0.8 * seconds) / (0.2 * seconds))  # the last fifth fades to 0
        v = sum(level * math.exp(-decay * t) * math.sin(2 * math.pi * prime * ratio * t)
                for ratio, level, decay in partials)
        out.append(v * strike * tail)
    return normalise(out, 0.7)


def lowpass(samples, amount):
    """A one-pole low-pass filter: amount 1 passes everything, smaller values keep less treble."""
    out, v = [], 0.0
    for x in samples:
        v += (x - v) * amount
        out.append(v)
    return out


def burst(rate, seconds, rng, attack, decay, amount):
    """Noise under a quick rise and an exponential fall, filtered (amount as in lowpass)."""
    n = int(rate * seconds)
    a = max(1, int(attack * rate))
    return lowpass([rng.next() * min(1.0, i / a) * math.exp(-decay * i / rate) for i in range(n)], amount)


def ring(rate, seconds, freq, decay, start=0.0):
    """A decaying sine (a resonance), silent before start seconds."""
    n, s0 = int(rate * seconds), int(rate * start)
    return [0.0 if i < s0 else math.sin(2 * math.pi * freq * (i - s0) / rate) * math.exp(-decay * (i - s0) / rate)
            for i in range(n)]


def mix(*layers):
    """The sum of layers (lists of samples, each with its level), as long as the longest."""
    n = max(len(samples) for samples, _ in layers)
    out = [0.0] * n
    for samples, level in layers:
        for i, v in enumerate(samples):
            out[i] += v * level
    return out


def voice(rate, seconds, f0, f1, rng, rough):
    """A voiced sound: pulses at a pitch gliding from f0 to f1 through two formant-like
    resonances, with breath noise mixed in (rough), under a rise and fall."""
    n = int(rate * seconds)
    out, phase, low, band = [], 0.0, 0.0, 0.0
    for i in range(n):
        t = i / n
        phase += (f0 + (f1 - f0) * t) / rate
        pulse = 1.0 if phase % 1.0 < 0.15 else -0.18
        x = pulse * (1.0 - rough) + rng.next() * rough
        low += (x - low) * 0.35
        band += (low - band) * 0.08
        envelope = min(1.0, t / 0.08) * (1.0 - t) ** 1.5
        out.append((low - band) * envelope)
    return out


def step(rate, seconds, rng, surface):
    if surface == "hard":  # a scuff and a click of the heel
        return normalise(mix((burst(rate, seconds, rng, 0.002, 40.0, 0.6), 1.0),
                             (ring(rate, seconds, 2400.0 + 400.0 * rng.next(), 90.0), 0.2)), 0.5)
    if surface == "soft":  # a rustle, slower to rise, dull
        return normalise(burst(rate, seconds, rng, 0.015, 18.0, 0.12), 0.4)
    return normalise(mix((burst(rate, seconds, rng, 0.002, 45.0, 0.3), 0.6),  # boards: a hollow knock
                         (ring(rate, seconds, 170.0 + 30.0 * rng.next(), 22.0), 1.0),
                         (ring(rate, seconds, 410.0, 35.0), 0.3)), 0.55)


def cough(rate, seconds, rng):
    out = []
    for k, length in enumerate((0.22, 0.18, 0.26)):
        rough = voice(rate, length, 190.0, 140.0, rng, 0.7)
        out += rough + [0.0] * int(rate * (0.06 + 0.02 * k))
    return normalise(out[:int(rate * seconds)] + [0.0] * max(0, int(rate * seconds) - len(out)), 0.6)


def shot(rate, seconds, rng, heavy):
    crack = burst(rate, seconds, rng, 0.0005, 30.0 if heavy else 45.0, 0.9)
    boom = burst(rate, seconds, rng, 0.002, 9.0 if heavy else 14.0, 0.04)
    tail = ring(rate, seconds, 95.0 if heavy else 140.0, 12.0 if heavy else 20.0)
    return normalise(mix((crack, 1.0), (boom, 2.5 if heavy else 1.5), (tail, 0.5 if heavy else 0.3)), 0.95 if heavy else 0.8)


def clicks(rate, seconds, rng, times):
    layers = []
    for at, freq in times:
        pad = [0.0] * int(rate * at)
        layers.append((pad + burst(rate, 0.05, rng, 0.0003, 120.0, 0.8), 0.6))
        layers.append((ring(rate, seconds, freq, 60.0, at), 0.5))
    out = mix(*layers)
    return normalise(out[:int(rate * seconds)], 0.55)


def swish(rate, seconds, rng):
    n = int(rate * seconds)
    out, v = [], 0.0
    for i in range(n):
        t = i / n
        amount = 0.05 + 0.5 * math.sin(math.pi * t) ** 2  # the blade's sweep opens the noise up and closes it
        v += (rng.next() - v) * amount
        out.append(v * math.sin(math.pi * t))
    return normalise(out, 0.45)


DEFAULT_SECONDS = {"blip": 0.08, "select": 0.2, "menutune": 16.0, "gametune": 24.0, "wind": 12.0, "water": 12.0,
                   "birds": 12.0, "step_hard": 0.18, "step_soft": 0.22, "step_wood": 0.25, "bodyfall": 0.6,
                   "cough": 1.0, "pain": 0.45, "pistol": 0.35, "rifle": 0.5, "reload": 0.6, "knife": 0.25,
                   "stab": 0.2, "punch": 0.18, "bell": 3.0,
                   "statusmessage": 0.3}


# ---- bullets: impacts on each kind of surface and the whizz of a near miss ----------------------
BULLET_SECONDS = {"hit_hard": 0.3, "hit_soft": 0.25, "hit_wood": 0.3, "whizzby": 0.45}


def bullet_hit(rate, seconds, rng, surface):
    if surface == "hard":  # a sharp crack and a ricochet's falling ring
        ping = 2600.0 + 1400.0 * rng.next()
        return normalise(mix((burst(rate, seconds, rng, 0.0003, 60.0, 0.9), 1.0),
                             (tone(rate, seconds, ping, ping * 0.6, 9.0), 0.35)), 0.75)
    if surface == "soft":  # a dull thud into earth
        return normalise(mix((burst(rate, seconds, rng, 0.002, 30.0, 0.1), 1.0), (ring(rate, seconds, 80.0, 25.0), 0.6)), 0.6)
    return normalise(mix((burst(rate, seconds, rng, 0.0005, 50.0, 0.5), 0.8),  # wood: a splintering knock
                         (ring(rate, seconds, 230.0 + 60.0 * rng.next(), 28.0), 1.0)), 0.7)


def whizzby(rate, seconds, rng):
    # Noise through a band that sweeps down as the bullet passes, loudest as it goes by.
    n = int(rate * seconds)
    out, v, w = [], 0.0, 0.0
    top = 0.35 + 0.25 * (rng.next() + 1.0) / 2.0
    for i in range(n):
        t = i / n
        amount = top * (1.0 - 0.7 * t)
        v += (rng.next() - v) * amount
        w += (v - w) * amount
        out.append((v - w) * math.exp(-((t - 0.35) ** 2) / 0.02))
    return normalise(out, 0.6)


def make_bullet(kind, rate, seconds, rng):
    if kind == "whizzby":
        return whizzby(rate, seconds, rng)
    return bullet_hit(rate, seconds, rng, kind[len("hit_"):])


DEFAULT_SECONDS.update(BULLET_SECONDS)


# ---- explosions ---------------------------------------------------------------------------------
def explosion(rate, seconds, rng, wet):
    """A blast: a sharp crack over a long low rumble; in water the crack is muffled and a splash of
    bright noise falls back after the rumble."""
    crack = burst(rate, seconds, rng, 0.001, 6.0 if wet else 18.0, 0.3 if wet else 0.7)
    rumble = burst(rate, seconds, rng, 0.01, 2.2, 0.015)
    body = ring(rate, seconds, 42.0, 3.5)
    layers = [(crack, 1.0), (rumble, 3.0), (body, 0.8)]
    if wet:
        layers.append(([0.0] * int(rate * 0.35) + burst(rate, seconds, rng, 0.05, 4.0, 0.5), 0.6))
    out = mix(*layers)
    return normalise(out[:int(rate * seconds)], 0.95)


EXPLOSION_SECONDS = {"explosion": 2.5, "explo_water": 2.5}
DEFAULT_SECONDS.update(EXPLOSION_SECONDS)


# ---- lifts and elevators --------------------------------------------------------------------------
def machine(rate, seconds, rng, kind):
    """A lift's or an elevator's machinery: the start is a clunk of the brake letting go over a
    rising hum, the move a loop of a steady motor hum with a little rattle (ending where it
    begins), the stop a falling hum and a thump of the brake."""
    n, fade = int(rate * seconds), int(rate * 0.1)
    total = n + fade if kind == "lift_move" else n
    hum = [0.0] * total
    for i in range(total):
        t = i / rate
        rise = min(1.0, t / 0.4) if kind == "lift_start" else (max(0.0, 1.0 - t / 0.5) if kind == "lift_stop" else 1.0)
        hum[i] = rise * (0.5 * math.sin(2 * math.pi * 55.0 * t) + 0.25 * math.sin(2 * math.pi * 110.0 * t))
    layers = [(hum, 1.0)]
    if kind == "lift_move":
        layers.append((lowpass(burst(rate, total / rate, rng, 0.01, 0.0, 0.02), 0.7), 0.4))
        return seamless(normalise(mix(*layers), 0.5), n, fade)
    clunk = burst(rate, seconds, rng, 0.001, 25.0, 0.3)
    if kind == "lift_stop":
        clunk = [0.0] * int(rate * 0.45) + clunk
    layers.append((ring(rate, seconds, 70.0, 12.0, 0.45 if kind == "lift_stop" else 0.0), 0.7))
    layers.append((clunk, 0.8))
    return normalise(mix(*layers)[:n], 0.7)


LIFT_SECONDS = {"lift_start": 0.8, "lift_move": 4.0, "lift_stop": 0.8}
DEFAULT_SECONDS.update(LIFT_SECONDS)
# ---- doors and fittings -------------------------------------------------------------------------
def fitting(kind, rate, seconds, rng):
    """A lever's clack, a button's click, a door's latch opening and slamming, and the creak of a
    swinging leaf (a low wavering hum under faint noise, seamless so that it loops)."""
    if kind == "switch":
        return normalise(mix((burst(rate, seconds, rng, 0.001, 45.0, 0.2), 1.0), (ring(rate, seconds, 700.0, 35.0), 0.5),
                             (ring(rate, seconds, 420.0, 30.0, 0.06), 0.4)), 0.7)
    if kind == "button":
        return normalise(mix((burst(rate, seconds, rng, 0.0005, 90.0, 0.5), 1.0), (ring(rate, seconds, 1900.0, 60.0), 0.4)), 0.5)
    if kind == "door_open":
        return normalise(mix((clicks(rate, seconds, rng, ((0.02, 1500.0), (0.12, 1100.0))), 1.0),
                             (ring(rate, seconds, 140.0, 12.0, 0.1), 0.4)), 0.6)
    if kind == "door_close":
        return normalise(mix((burst(rate, seconds, rng, 0.002, 12.0, 0.08), 1.0), (ring(rate, seconds, 85.0, 10.0), 0.9),
                             (clicks(rate, seconds, rng, ((0.05, 1300.0),)), 0.5)), 0.8)
    creak = [0.3 * math.sin(2 * math.pi * (180.0 + 40.0 * math.sin(2 * math.pi * 1.3 * i / rate)) * i / rate)
             for i in range(int(rate * seconds))]
    return normalise(mix((creak, 1.0), (lowpass([rng.next() for _ in creak], 0.1), 0.15)), 0.4)


FITTING_SECONDS = {"switch": 0.2, "button": 0.12, "door_open": 0.4, "door_close": 0.6, "door_move": 1.0}
DEFAULT_SECONDS.update(FITTING_SECONDS)
# ---- sights -------------------------------------------------------------------------------------
def zoom(rate, seconds, rng, inwards):
    """A scope's zoom step: a short ratchet of small clicks over a faint motor whine that rises
    zooming in and falls zooming out."""
    n = int(rate * seconds)
    whine = tone(rate, seconds, 900.0 if inwards else 1300.0, 1300.0 if inwards else 900.0, 6.0)
    ratchet = clicks(rate, seconds, rng, tuple((0.02 + 0.05 * k, 2600.0 + 150.0 * k) for k in range(3)))
    return normalise([0.15 * whine[i] + ratchet[i] for i in range(n)], 0.5)


ZOOM_SECONDS = {"zoom_in": 0.2, "zoom_out": 0.2}
DEFAULT_SECONDS.update(ZOOM_SECONDS)


# ---- the player's movement: water, ladders, swimming, landings, jumps, crawling, wires ---------
def movement(kind, rate, seconds, rng):
    """A splash into water (light or deep), a ladder rung's clang, a swimming stroke's wash, a
    landing's thud on a surface, the breath of a jump, a crawl's rustle (seamless, it loops), a
    wire's hiss of sliding and a hand's drag along it, a fence's rattle and the grunts of a hard
    landing."""
    if kind in ("splash_light", "splash_deep"):
        deep = kind == "splash_deep"
        return normalise(mix((lowpass(burst(rate, seconds, rng, 0.004, 4.0 if deep else 7.0, 0.5), 0.35), 1.0),
                             (ring(rate, seconds, 90.0 if deep else 160.0, 10.0), 0.4)), 0.8 if deep else 0.6)
    if kind == "ladder":
        return normalise(mix((ring(rate, seconds, 520.0 + 40.0 * rng.next(), 14.0), 1.0), (ring(rate, seconds, 1310.0, 22.0), 0.4),
                             (burst(rate, seconds, rng, 0.001, 60.0, 0.3), 0.5)), 0.6)
    if kind == "swim":
        return normalise(lowpass(burst(rate, seconds, rng, 0.15, 3.5, 0.8), 0.2), 0.45)
    if kind.startswith("land_"):
        return normalise(mix((step(rate, seconds, rng, kind[len("land_"):]), 1.0), (ring(rate, seconds, 70.0, 12.0), 0.7)), 0.8)
    if kind == "jump":
        return normalise(voice(rate, seconds, 180.0, 150.0, rng, 0.6), 0.35)
    if kind == "crawl":
        n, fade = int(rate * seconds), int(rate * 0.2)
        return seamless(normalise(lowpass([rng.next() for _ in range(n + fade)], 0.08), 0.3), n, fade)
    if kind == "wire_slide":
        n, fade = int(rate * seconds), int(rate * 0.2)
        hum = tone(rate, seconds + 0.2, 2400.0, 2400.0, 0.0)
        return seamless(normalise(mix((hum, 0.2), (lowpass([rng.next() for _ in range(len(hum))], 0.5), 0.5)), 0.4), n, fade)
    if kind == "wire_drag":
        return normalise(lowpass(burst(rate, seconds, rng, 0.01, 9.0, 0.6), 0.4), 0.4)
    if kind == "fence":
        return normalise(clicks(rate, seconds, rng, tuple((0.05 + 0.09 * k, 900.0 + 120.0 * k) for k in range(8))), 0.5)
    if kind == "fall_grunt":
        pitch = 120.0 + 40.0 * (rng.next() + 1.0)
        return normalise(voice(rate, seconds, pitch, pitch * 0.6, rng, 0.5), 0.8)
    raise ValueError("unknown movement sound %r" % kind)


MOVEMENT_SECONDS = {"splash_light": 0.5, "splash_deep": 0.9, "ladder": 0.3, "swim": 0.6, "land_hard": 0.3,
                    "land_soft": 0.3, "land_wood": 0.3, "jump": 0.25, "crawl": 2.0, "wire_slide": 2.0,
                    "wire_drag": 0.3, "fence": 0.9, "fall_grunt": 0.5}
DEFAULT_SECONDS.update(MOVEMENT_SECONDS)
# ---- the player's damage: a dying cry and the crackle of an electric fence ---------------------
def death_cry(rate, seconds, rng):
    """A long falling groan that fades out: the voice of a pain cry, a fifth lower and rougher."""
    pitch = 110.0 + 30.0 * (rng.next() + 1.0)
    return normalise(voice(rate, seconds, pitch, pitch * 0.55, rng, 0.4), 0.7)


def spark(rate, seconds, rng):
    """An electric crackle: a train of sharp noise bursts over a 100 Hz hum that dies away."""
    n = int(rate * seconds)
    hum = ring(rate, seconds, 100.0, 6.0)
    crackle = [0.0] * n
    for k in range(14):
        at = int(n * (rng.next() + 1.0) / 2.0 * 0.8)
        for i, v in enumerate(burst(rate, 0.015, rng, 0.0005, 200.0, 0.5)):
            if at + i < n:
                crackle[at + i] += v
    return normalise([0.4 * hum[i] + crackle[i] for i in range(n)], 0.7)


DAMAGE_SECONDS = {"death_cry": 1.2, "spark": 0.5}
DEFAULT_SECONDS.update(DAMAGE_SECONDS)
# ---- explosives and timed activations -----------------------------------------------------------
def explosive(kind, rate, seconds, rng):
    """A mine's arming chirp (two rising beeps), a C4 bomb's tick and its last seconds' beep, the
    picking of a lock (a rattle of small clicks) and its closing click, typing on a terminal and its
    closing key, rummaging through a drawer, and the tape and switch of placing and defusing a charge."""
    if kind == "proxy_arm":
        half = seconds / 2
        return normalise(tone(rate, half, 1200.0, 1800.0, 5.0) + tone(rate, half, 1800.0, 2400.0, 5.0), 0.5)
    if kind == "c4_tick":
        return normalise(mix((burst(rate, seconds, rng, 0.0005, 120.0, 0.6), 1.0), (ring(rate, seconds, 3100.0, 80.0), 0.3)), 0.35)
    if kind == "c4_beep":
        return normalise(tone(rate, seconds, 2700.0, 2700.0, 3.0), 0.55)
    if kind == "pickloop":
        times = tuple((0.03 + 0.11 * k + 0.02 * rng.next(), 3000.0 + 400.0 * rng.next()) for k in range(int(seconds / 0.11)))
        return normalise(clicks(rate, seconds, rng, times), 0.4)
    if kind in ("pickloop_end", "typecomp_end"):
        return normalise(mix((clicks(rate, seconds, rng, ((0.01, 2200.0),)), 1.0), (ring(rate, seconds, 600.0, 40.0), 0.4)), 0.5)
    if kind == "typecomp":
        times = tuple((0.04 + 0.09 * k + 0.03 * rng.next(), 1600.0 + 500.0 * rng.next()) for k in range(int(seconds / 0.09)))
        return normalise(clicks(rate, seconds, rng, times), 0.45)
    if kind == "searchcab":
        return normalise(mix((lowpass([rng.next() for _ in range(int(rate * seconds))], 0.3), 0.6),
                             (clicks(rate, seconds, rng, ((0.2, 900.0), (0.9, 700.0), (1.6, 1100.0))), 1.0)), 0.4)
    # placing and defusing: tape pulled off a roll, then a switch
    tape = lowpass([rng.next() * (0.5 + 0.5 * math.sin(2 * math.pi * 7.0 * i / rate)) for i in range(int(rate * seconds))], 0.5)
    snap = clicks(rate, seconds, rng, ((seconds * 0.85, 1500.0 if kind == "c4_place" else 2500.0),))
    return normalise(mix((tape, 0.4), (snap, 1.0)), 0.5)


EXPLOSIVE_SECONDS = {"proxy_arm": 0.3, "c4_tick": 0.1, "c4_beep": 0.15, "pickloop": 1.5, "pickloop_end": 0.2,
                     "typecomp": 1.5, "typecomp_end": 0.2, "searchcab": 2.0, "c4_place": 1.5, "c4_defuse": 1.5}
DEFAULT_SECONDS.update(EXPLOSIVE_SECONDS)
# ---- glass and grenades ------------------------------------------------------------------------
def glass_crush(rate, seconds, rng):
    """A pane breaking: a bright crash of noise and, over it, a shower of small high rings, the
    shards tinkling down (the seed scatters them)."""
    n = int(rate * seconds)
    crash = burst(rate, seconds, rng, 0.001, 9.0, 0.9)
    layers = [(crash, 0.8)]
    for k in range(14):
        start = 0.02 + 0.5 * (rng.next() + 1.0) * 0.6 * (k + 1) / 14.0
        layers.append((ring(rate, seconds, 2400.0 + 2600.0 * (rng.next() + 1.0) / 2.0, 40.0, start), 0.25))
    return normalise(mix(*layers)[:n], 0.8)


def grenade_tick(rate, seconds, rng):
    """The lever and the fuse: one dry metal click."""
    return normalise(mix((burst(rate, seconds, rng, 0.0005, 120.0, 0.6), 1.0), (ring(rate, seconds, 3100.0, 90.0), 0.5)), 0.5)


def grenade_bounce(rate, seconds, rng):
    """A grenade striking the ground: a hollow metal knock, a short clatter after it."""
    return normalise(mix((burst(rate, seconds, rng, 0.001, 35.0, 0.15), 1.0), (ring(rate, seconds, 520.0, 22.0), 0.7),
                         (ring(rate, seconds, 1250.0, 30.0, 0.07), 0.3)), 0.6)


GLASS_GRENADE_SECONDS = {"glass_crush": 1.2, "grenade_tick": 0.1, "grenade_bounce": 0.35}
DEFAULT_SECONDS.update(GLASS_GRENADE_SECONDS)


# ---- spoken lines: a character's voice read by espeak-ng ----------------------------------------
# The voice's options are fixed (English, speed, pitch, amplitude, word gap) so that one machine
# always writes the same file; another espeak-ng version may say the line a little differently.
SPEECH_OPTIONS = ["-v", "en", "-s", "150", "-p", "45", "-a", "120", "-g", "2"]


# ---- the ambient areas' loops: the lap of a lake on its shore and the rustle of a wood ----
AMBIENTAREA_SECONDS = {"shore": 10.0, "canopy": 10.0}
DEFAULT_SECONDS.update(AMBIENTAREA_SECONDS)


def ambient_area(kind, rate, seconds, rng):
    """A seamless loop: for "shore" small waves breaking at a slow, uneven pace over a low hiss;
    for "canopy" leaves stirring in gusts, brighter than the wind, with now and then a creak."""
    n, fade = int(rate * seconds), int(rate * 0.8)
    out, low, high = [], 0.0, 0.0
    pace = 1.7 if kind == "shore" else 4.3
    for i in range(n + fade):
        t = i / rate
        white = rng.next()
        low += (white - low) * (0.12 if kind == "shore" else 0.45)
        high += (white - high) * 0.9
        if kind == "shore":
            swell = max(0.0, math.sin(2 * math.pi * t / pace + 0.6 * math.sin(t / 3.1))) ** 3
            out.append(low * (0.2 + 0.8 * swell))
        else:
            gust = 0.35 + 0.35 * math.sin(2 * math.pi * t / pace) + 0.2 * math.sin(2 * math.pi * t / 1.3 + 2.0)
            out.append((high - low) * max(0.05, gust))
    if kind == "canopy":
        for c in range(int(seconds / 3)):
            start = int(rng.uniform(0.5, seconds - 0.5) * rate)
            for i, v in enumerate(ring(rate, 0.25, rng.uniform(180.0, 320.0), 18.0)):
                if start + i < len(out):
                    out[start + i] += 0.15 * v
    return normalise(seamless(out, n, fade), 0.55)


def speak(text, rate=22050, options=None):
    """The samples of a line spoken by espeak-ng (floats in -1..1) with the given voice options
    (the status messages' voice by default), resampled to rate when the speaker's own rate
    differs; stops the build when espeak-ng is missing or fails."""
    import os
    import subprocess
    import tempfile
    import wave
    handle, path = tempfile.mkstemp(suffix=".wav")
    os.close(handle)
    try:
        try:
            subprocess.run(["espeak-ng"] + (options or SPEECH_OPTIONS) + ["-w", path, "--", text], check=True,
                           stdout=subprocess.DEVNULL)
        except (OSError, subprocess.CalledProcessError) as error:
            raise SystemExit("soundgen: espeak-ng could not speak %r: %s" % (text, error))
        with wave.open(path, "rb") as spoken:
            if spoken.getsampwidth() != 2 or spoken.getnchannels() != 1:
                raise SystemExit("soundgen: espeak-ng wrote no 16-bit mono wave")
            own = spoken.getframerate()
            frames = spoken.readframes(spoken.getnframes())
    finally:
        os.remove(path)
    samples = [v / 32768.0 for v in struct.unpack("<%dh" % (len(frames) // 2), frames)]
    if own != rate:  # nearest sample: a voice for the HUD needs no finer filter
        samples = [samples[min(len(samples) - 1, i * own // rate)] for i in range(len(samples) * rate // own)]
    return normalise(samples, 0.8)


# ---- the guards' voices: two speakers reading the guards' lines through espeak-ng ---------------
# Guard voice 1 is a low, slow speaker, voice 2 a higher, quicker one; both are fixed, as above, so
# that one machine always writes the same files.
GUARD_VOICE_OPTIONS = {1: ["-v", "en", "-s", "140", "-p", "30", "-a", "130", "-g", "1"],
                       2: ["-v", "en-us", "-s", "165", "-p", "58", "-a", "130", "-g", "1"]}


def guard_voice(text, number, rate=22050):
    """The samples of a guard's line in voice 1 or 2 (floats in -1..1)."""
    if number not in GUARD_VOICE_OPTIONS:
        raise SystemExit("soundgen: no guard voice %r" % number)
    return speak(text, rate, GUARD_VOICE_OPTIONS[number])


# ---- the radio's voices: three speakers reading the players' radio messages through espeak-ng ----
# A player's model index 0, 1 or 2 picks voice 1, 2 or 3; fixed, as above.
RADIO_VOICE_OPTIONS = {1: ["-v", "en", "-s", "160", "-p", "40", "-a", "130", "-g", "1"],
                       2: ["-v", "en-us", "-s", "170", "-p", "55", "-a", "130", "-g", "1"],
                       3: ["-v", "en-gb", "-s", "150", "-p", "25", "-a", "130", "-g", "1"]}


def radio_voice(text, number, rate=22050):
    """The samples of a radio message in voice 1, 2 or 3 (floats in -1..1)."""
    if number not in RADIO_VOICE_OPTIONS:
        raise SystemExit("soundgen: no radio voice %r" % number)
    return speak(text, rate, RADIO_VOICE_OPTIONS[number])


# ---- the soldiers' weapon handling: a weapon brought up or lowered ------------------------------
CHANGEWEAPON_SECONDS = {"changeweapon": 0.45}
DEFAULT_SECONDS.update(CHANGEWEAPON_SECONDS)


def changeweapon(rate, seconds, rng):
    """Cloth rustling as the arms move (soft filtered noise swelling and falling), then a sling
    swivel's small clink of metal near the end; the seed moves the clink and changes its pitch."""
    clink_at = seconds * (0.55 + 0.2 * (rng.next() + 1.0) / 2.0)
    pitch = 2600.0 + 900.0 * (rng.next() + 1.0) / 2.0
    cloth = lowpass(burst(rate, seconds, rng, 0.12, 5.0, 1.0), 0.12)
    return normalise(mix((cloth, 0.6), (ring(rate, seconds, pitch, 40.0, clink_at), 0.5),
                         (ring(rate, seconds, pitch * 1.5, 55.0, clink_at + 0.01), 0.3)), 0.5)


# ---- the key binding table's sounds: a key pressed (seven clicks of different pitch), a cell
# chosen and a wait cancelled ----------------------------------------------------------------------
KEYBIND_SECONDS = {"keyclick": 0.09, "keyselect": 0.18, "keycancel": 0.22}
DEFAULT_SECONDS.update(KEYBIND_SECONDS)


def keybind(kind, rate, seconds, seed):
    """A key's click: a short falling tone whose pitch the seed (1 to 7) steps up a whole tone at
    a time over a little tick of noise; the choice: a rising pair; the cancel: a falling pair."""
    if kind == "keyclick":
        pitch = 520.0 * (2.0 ** ((2 * (seed - 1)) / 12.0))
        tick = burst(rate, seconds, Noise(seed), 0.0005, 60.0, 0.05)
        return normalise(mix((tone(rate, seconds, pitch * 1.1, pitch, 28.0), 1.0), (tick, 0.4)), 0.45)
    half = seconds / 2
    low, high = (587.3, 880.0) if kind == "keyselect" else (659.3, 440.0)
    return [0.45 * v for v in tone(rate, half, low, low, 5.0) + tone(rate, half, high, high, 5.0)]
# ---- the mission computer: its keys, static, scrolling hum, error and the cracked screen ------
COMPUTER_SECONDS = {"mapcomp_01": 0.12, "mapcomp_02": 0.15, "mapcomp_03": 0.35, "mapcomp_04": 1.0,
                    "mapcomp_05": 0.05, "mapcomp_06": 0.3, "mcbroken_01": 0.4, "mcbroken_02": 0.5}
DEFAULT_SECONDS.update(COMPUTER_SECONDS)


def computer_sound(kind, rate, seconds, rng):
    """01 a rising two-note select, 02 a falling cancel, 03 a burst of static, 04 the scrolling
    hum (a loop), 05 the short tick of a highlight, 06 a low error buzz, and the cracked screen's
    two crackles (static with clicks)."""
    if kind == "mapcomp_01":
        half = seconds / 2
        return [0.4 * v for v in tone(rate, half, 1200.0, 1200.0, 8.0) + tone(rate, half, 1800.0, 1800.0, 8.0)]
    if kind == "mapcomp_02":
        half = seconds / 2
        return [0.4 * v for v in tone(rate, half, 1500.0, 1500.0, 8.0) + tone(rate, half, 900.0, 900.0, 8.0)]
    if kind == "mapcomp_03":
        return normalise(burst(rate, seconds, rng, 0.005, 6.0, 1.0), 0.35)
    if kind == "mapcomp_04":
        n = int(rate * seconds)
        hum = [math.sin(2 * math.pi * 110.0 * i / rate) * 0.6 + math.sin(2 * math.pi * 220.0 * i / rate) * 0.3
               for i in range(n)]
        return normalise(hum, 0.2)  # whole cycles of both: the loop meets itself
    if kind == "mapcomp_05":
        return [0.3 * v for v in tone(rate, seconds, 2400.0, 2400.0, 30.0)]
    if kind == "mapcomp_06":
        n = int(rate * seconds)
        return normalise([(1.0 if (i * 140 // rate) % 2 else -1.0) * (1.0 - i / n) for i in range(n)], 0.3)
    times = (0.05, 0.12, 0.3) if kind == "mcbroken_01" else (0.02, 0.2, 0.26, 0.41)
    return normalise(mix((burst(rate, seconds, rng, 0.01, 4.0, 1.0), 0.5),
                         (clicks(rate, seconds, rng, tuple((t, 3000.0) for t in times)), 0.8)), 0.4)


# ---- weapons lying in the world: taken up, and landing after a throw ----
PICKUP_SECONDS = {"weapon_pickup": 0.35, "weapon_drop": 0.4}
DEFAULT_SECONDS.update(PICKUP_SECONDS)


def pickup(kind, rate, seconds, rng):
    """A weapon taken up: a short cloth swish and a magazine's double click; a weapon landing: a
    dull knock of wood and metal on the ground and a light rattle after it (the seed moves the
    rattle and tunes the knock)."""
    if kind == "weapon_pickup":
        cloth = lowpass(burst(rate, seconds, rng, 0.03, 9.0, 1.0), 0.2)
        return normalise(mix((cloth, 0.5), (clicks(rate, seconds, rng, ((0.16, 2100.0), (0.22, 2600.0))), 0.8)), 0.6)
    knock = 110.0 + 40.0 * (rng.next() + 1.0) / 2.0
    rattle_at = 0.07 + 0.05 * (rng.next() + 1.0) / 2.0
    return normalise(mix((burst(rate, seconds, rng, 0.002, 25.0, 0.1), 1.0), (ring(rate, seconds, knock, 22.0), 0.8),
                         (ring(rate, seconds, 1900.0, 60.0, rattle_at), 0.25),
                         (ring(rate, seconds, 2700.0, 70.0, rattle_at + 0.03), 0.2)), 0.7)


# ---- vehicles: the jeep's engine -----------------------------------------------------------------
VEHICLE_SECONDS = {"engine_jeep": 2.0}
DEFAULT_SECONDS.update(VEHICLE_SECONDS)


def engine(rate, seconds, rng):
    """A jeep's engine idling, a loop: the firing pulse of four cylinders at 25 Hz (whole cycles in
    the loop's length) over its harmonics and a little rough low noise, ending where it begins."""
    n, fade = int(rate * seconds), int(rate * 0.1)
    total = n + fade
    pulse = [0.0] * total
    for i in range(total):
        t = i / rate
        pulse[i] = (0.5 * math.sin(2 * math.pi * 25.0 * t) + 0.3 * math.sin(2 * math.pi * 50.0 * t) +
                    0.15 * math.sin(2 * math.pi * 100.0 * t + 0.6) + 0.08 * math.sin(2 * math.pi * 150.0 * t))
    rough = lowpass(burst(rate, total / rate, rng, 0.01, 0.0, 0.03), 0.4)
    return seamless(normalise(mix((pulse, 1.0), (rough, 0.35)), 0.6), n, fade)


# ---- trains: the running train's two loops ---------------------------------------------------------
TRAIN_SECONDS = {"train_loop_1": 2.0, "train_loop_2": 2.0}
DEFAULT_SECONDS.update(TRAIN_SECONDS)


def train_loop(kind, rate, seconds, rng):
    """A train running, a loop: a low rumble, the wheels' clack over the rail joints (a locomotive
    with wagons clacks in fours, two bogies a car; one alone in pairs) and the motor's hum at 75 Hz
    (whole cycles in the loop's length), ending where it begins."""
    n, fade = int(rate * seconds), int(rate * 0.1)
    total = n + fade
    clacks = (0.0, 0.12, 0.5, 0.62, 1.0, 1.12, 1.5, 1.62) if kind == "train_loop_1" else (0.0, 0.15, 1.0, 1.15)
    hits = [0.0] * total
    for at in clacks:
        for shift in (0.0, seconds):
            start = int((at + shift) * rate)
            for i in range(start, min(total, start + int(0.04 * rate))):
                hits[i] += math.exp(-(i - start) / (0.008 * rate)) * rng.uniform(-1.0, 1.0)
    hum = [0.4 * math.sin(2 * math.pi * 75.0 * i / rate) + 0.2 * math.sin(2 * math.pi * 150.0 * i / rate)
           for i in range(total)]
    rumble = lowpass(burst(rate, total / rate, rng, 0.01, 0.0, 0.03), 0.08)
    return seamless(normalise(mix((rumble, 1.0), (hum, 0.5), (lowpass(hits, 0.5), 0.9)), 0.6), n, fade)


# ---- aircraft: the helicopter's rotor and the plane's jet engine ----------------------------------
AIRCRAFT_SECONDS = {"helicopter_1": 2.0, "su27": 2.0}
DEFAULT_SECONDS.update(AIRCRAFT_SECONDS)


def aircraft_loop(kind, rate, seconds, rng):
    """A loop. The helicopter: the main rotor's four blades slapping the air 18 times a second (a
    noise burst under each), the turbine's whine at 1100 Hz and a low throb at the rotor's turn.
    The jet: a roar of low-passed noise with the compressor's whine at 2400 Hz and its hum at 140 Hz.
    Whole cycles in the loop's length, ending where it begins."""
    n, fade = int(rate * seconds), int(rate * 0.1)
    total = n + fade
    if kind == "helicopter_1":
        slaps = [0.0] * total
        noise = burst(rate, total / rate, rng, 0.001, 0.0, 0.5)
        period = rate / 18.0
        for i in range(total):
            phase = (i % period) / period
            slaps[i] = math.exp(-phase * 9.0) * noise[i]
        whine = [0.12 * math.sin(2 * math.pi * 1100.0 * i / rate) for i in range(total)]
        throb = [0.5 * math.sin(2 * math.pi * 4.5 * i / rate) * math.sin(2 * math.pi * 54.0 * i / rate) for i in range(total)]
        return seamless(normalise(mix((lowpass(slaps, 0.35), 1.0), (whine, 0.6), (throb, 0.5)), 0.6), n, fade)
    roar = lowpass(burst(rate, total / rate, rng, 0.001, 0.0, 0.6), 0.25)
    whine = [0.15 * math.sin(2 * math.pi * 2400.0 * i / rate) + 0.1 * math.sin(2 * math.pi * 3600.0 * i / rate)
             for i in range(total)]
    hum = [0.3 * math.sin(2 * math.pi * 140.0 * i / rate) for i in range(total)]
    return seamless(normalise(mix((roar, 1.0), (whine, 0.5), (hum, 0.4)), 0.6), n, fade)


# ---- alarms and cameras: the siren, a camera's beeps and motor, the generator's hum and its stop ----
ALARM_SECONDS = {"siren": 2.0, "camera_beep_s": 0.08, "camera_beep_l": 0.6, "camera_beep_al": 0.6,
                 "camera_move": 0.5, "generator_hum": 1.0, "generator_off": 1.5}
DEFAULT_SECONDS.update(ALARM_SECONDS)


def alarm_sound(kind, rate, seconds, rng):
    """The siren: a tone wailing up and down between 600 and 1200 Hz once a second (a loop of two
    whole wails); a camera's short beep and its long beep (the fallen-friend one a fourth lower);
    the lens's motor whirr; the generator's hum (50 Hz and its harmonics, whole cycles: a loop) and
    its stop, the hum falling in pitch and fading."""
    n = int(rate * seconds)
    if kind == "siren":
        phase, out = 0.0, []
        for i in range(n):
            t = i / rate
            f = 900.0 - 300.0 * math.cos(2 * math.pi * t)
            phase += 2 * math.pi * f / rate
            out.append(math.sin(phase) * 0.5 + (0.15 if math.sin(phase) > 0 else -0.15))
        return normalise(out, 0.5)
    if kind in ("camera_beep_s", "camera_beep_l", "camera_beep_al"):
        f = 2000.0 if kind != "camera_beep_al" else 1500.0
        return [0.4 * math.sin(2 * math.pi * f * i / rate) * min(1.0, (n - i) / (0.01 * rate)) for i in range(n)]
    if kind == "camera_move":
        whirr = [math.sin(2 * math.pi * 180.0 * i / rate) * (0.6 + 0.4 * math.sin(2 * math.pi * 30.0 * i / rate))
                 for i in range(n)]
        return normalise(mix((whirr, 0.7), (lowpass([rng.uniform(-1.0, 1.0) for _ in range(n)], 0.2), 0.3)), 0.25)
    phase, out = 0.0, []
    for i in range(n):
        fall = 1.0 - (i / n if kind == "generator_off" else 0.0)
        f = 50.0 * (0.4 + 0.6 * fall) if kind == "generator_off" else 50.0
        phase += 2 * math.pi * f / rate
        out.append((math.sin(phase) + 0.5 * math.sin(2 * phase) + 0.25 * math.sin(3 * phase)) * fall)
    return normalise(out, 0.35)


# ---- multiplayer spawning: the respawn cost's cue, refused (too poor) or ready --------------------
RESPAWN_SECONDS = {"respawn_denied": 0.35, "respawn_ready": 0.3}
DEFAULT_SECONDS.update(RESPAWN_SECONDS)


def respawn(kind, rate, seconds):
    """Two short tones: falling a minor third when the player cannot pay the spawn, rising a fifth
    when he can."""
    half = seconds / 2
    if kind == "respawn_denied":
        return [0.45 * v for v in tone(rate, half, 523.25, 523.25, 5.0) + tone(rate, half, 440.0, 440.0, 5.0)]
    return [0.45 * v for v in tone(rate, half, 659.25, 659.25, 5.0) + tone(rate, half, 987.77, 987.77, 5.0)]


def make(kind, seconds=None, rate=22050, seed=1):
    """The samples of one sound (floats in -1..1)."""
    seconds = DEFAULT_SECONDS[kind] if seconds is None else seconds
    rng = Noise(seed)
    if kind == "blip":
        return [0.5 * v for v in tone(rate, seconds, 880.0, 1320.0, 4.0)]
    if kind == "select":
        half = seconds / 2
        return [0.5 * v for v in tone(rate, half, 660.0, 660.0, 3.0) + tone(rate, half, 990.0, 990.0, 3.0)]
    if kind == "menutune":
        return tune(rate, seconds, ((57, True), (53, False), (60, False), (55, False)), 2.0, 0.7, 0.25)
    if kind == "gametune":
        return tune(rate, seconds, ((50, True), (58, False), (53, False), (60, False)), 3.0, 0.5, 0.5)
    if kind == "wind":
        return wind(rate, seconds, rng)
    if kind == "water":
        return water(rate, seconds, rng)
    if kind == "birds":
        return birds(rate, seconds, rng)
    if kind == "bell":
        return bell(rate, seconds)
    if kind.startswith("step_"):
        return step(rate, seconds, rng, kind[len("step_"):])
    if kind == "bodyfall":
        return normalise(mix((burst(rate, seconds, rng, 0.003, 14.0, 0.05), 1.0), (ring(rate, seconds, 65.0, 9.0), 0.8),
                             (burst(rate, seconds, rng, 0.04, 8.0, 0.2), 0.15)), 0.8)
    if kind == "cough":
        return cough(rate, seconds, rng)
    if kind == "pain":
        pitch = 150.0 + 60.0 * (rng.next() + 1.0)
        return normalise(voice(rate, seconds, pitch * 1.3, pitch * 0.8, rng, 0.25), 0.7)
    if kind in ("pistol", "rifle"):
        return shot(rate, seconds, rng, kind == "rifle")
    if kind == "reload":
        return clicks(rate, seconds, rng, ((0.05, 1800.0), (0.38, 2300.0)))
    if kind == "knife":
        return swish(rate, seconds, rng)
    if kind == "stab":
        return normalise(mix((burst(rate, seconds, rng, 0.001, 30.0, 0.15), 1.0), (ring(rate, seconds, 120.0, 25.0), 0.6)), 0.6)
    if kind in BULLET_SECONDS:
        return make_bullet(kind, rate, seconds, rng)
    if kind == "punch":
        return normalise(mix((burst(rate, seconds, rng, 0.001, 40.0, 0.08), 1.0), (ring(rate, seconds, 90.0, 30.0), 0.9)), 0.6)
    if kind in EXPLOSION_SECONDS:
        return explosion(rate, seconds, rng, kind == "explo_water")
    # ---- the HUD's sounds: the chime of a status message on the status screen's lines ----
    if kind == "statusmessage":
        half = seconds / 2
        return [0.4 * v for v in tone(rate, half, 1046.5, 1046.5, 6.0) + tone(rate, half, 1568.0, 1568.0, 5.0)]
    if kind in LIFT_SECONDS:
        return machine(rate, seconds, rng, kind)
    if kind in FITTING_SECONDS:
        return fitting(kind, rate, seconds, rng)
    if kind in ZOOM_SECONDS:
        return zoom(rate, seconds, rng, kind == "zoom_in")
    if kind in MOVEMENT_SECONDS:
        return movement(kind, rate, seconds, rng)
    if kind == "death_cry":
        return death_cry(rate, seconds, rng)
    if kind == "spark":
        return spark(rate, seconds, rng)
    if kind in CHANGEWEAPON_SECONDS:
        return changeweapon(rate, seconds, rng)
    if kind in EXPLOSIVE_SECONDS:
        return explosive(kind, rate, seconds, rng)
    if kind in AMBIENTAREA_SECONDS:
        return ambient_area(kind, rate, seconds, rng)
    if kind == "glass_crush":
        return glass_crush(rate, seconds, rng)
    if kind == "grenade_tick":
        return grenade_tick(rate, seconds, rng)
    if kind == "grenade_bounce":
        return grenade_bounce(rate, seconds, rng)
    if kind in KEYBIND_SECONDS:
        return keybind(kind, rate, seconds, seed)
    if kind in COMPUTER_SECONDS:
        return computer_sound(kind, rate, seconds, rng)
    if kind in PICKUP_SECONDS:
        return pickup(kind, rate, seconds, rng)
    if kind in VEHICLE_SECONDS:
        return engine(rate, seconds, rng)
    if kind in TRAIN_SECONDS:
        return train_loop(kind, rate, seconds, rng)
    if kind in AIRCRAFT_SECONDS:
        return aircraft_loop(kind, rate, seconds, rng)
    if kind in ALARM_SECONDS:
        return alarm_sound(kind, rate, seconds, rng)
    if kind in RESPAWN_SECONDS:
        return respawn(kind, rate, seconds)
    raise ValueError("unknown sound kind %r" % kind)


def main(argv):
    parser = argparse.ArgumentParser(description="Synthesises a sound as a 16-bit mono WAVE file.")
    parser.add_argument("out")
    parser.add_argument("kind", choices=sorted(DEFAULT_SECONDS))
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--rate", type=int, default=22050)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv[1:])
    write_wave(args.out, make(args.kind, args.seconds, args.rate, args.seed), args.rate)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
