#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes night-tune.zrk: a picture drawn in three parts with a tune between
them, and a piano whose keys light up as the last phrase plays.

Run from anywhere: python3 samples/make_night_tune.py. The .zrk file is
committed; this script is how it was made.
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 79, 25
ESC = b'\x1b'
grid = [[(0x20, 7, 0) for _ in range(W)] for _ in range(H)]  # (char, fg, bg)

def put(r, c, ch, fg, bg=0):
    if 0 <= r < H and 0 <= c < W:
        grid[r][c] = (ch, fg, bg)

def text(r, c, s, fg, bg=0):
    for i, ch in enumerate(s.encode('cp437')):
        put(r, c + i, ch, fg, bg)

# Title box.
put(0, 0, 0xC9, 9); put(0, W - 1, 0xBB, 9)
put(2, 0, 0xC8, 9); put(2, W - 1, 0xBC, 9)
for c in range(1, W - 1):
    put(0, c, 0xCD, 9); put(2, c, 0xCD, 9)
put(1, 0, 0xBA, 9); put(1, W - 1, 0xBA, 9)
title = 'n i g h t   t u n e'
sub = 'for the PC speaker'
text(1, 3, '\u2219\u2219\u2219', 8)
text(1, W - 6, '\u2219\u2219\u2219', 8)
text(1, (W - len(title) - len(sub) - 5) // 2, title, 14)
text(1, (W - len(title) - len(sub) - 5) // 2 + len(title) + 2, '\u00b7', 8)
text(1, (W - len(title) - len(sub) - 5) // 2 + len(title) + 5, sub, 11)

# Night sky: stars and a crescent moon.
random.seed(437)
for r in range(3, 7):
    if r == 6:
        continue
    for c in range(W):
        x = random.random()
        if x < 0.035:
            put(r, c, 0xFA, 8)
        elif x < 0.05:
            put(r, c, 0xF9, 7)
        elif x < 0.056:
            put(r, c, ord('*'), 15)
moon = [' \u2584\u2588\u2588\u2580', '\u2588\u2588\u2588  ', ' \u2580\u2588\u2588\u2584']
for i, line in enumerate(moon):
    for j, ch in enumerate(line.encode('cp437')):
        put(3 + i, 66 + j, ch, 14 if ch != 0x20 else 7)

# The stave: five lines with a space between each, and the first bars of
# the tune on it (a middle C on its ledger line below).
lines = (7, 9, 11, 13, 15)
left, right = 3, W - 4
for r in lines:
    for c in range(left, right + 1):
        put(r, c, 0xC4, 7)
bars = (left, 28, 53, right)
for c in bars:
    for r in range(lines[0], lines[-1] + 1):
        put(r, c, 0xC5 if r in lines[1:-1] else 0xB3, 7)
    put(lines[0], c, 0xC2, 7)
    put(lines[-1], c, 0xC1, 7)
put(lines[0], left, 0xDA, 7); put(lines[-1], left, 0xC0, 7)
put(lines[0], right, 0xBF, 7); put(lines[-1], right, 0xD9, 7)
row_of = {'C': 17, 'D': 16, 'E': 15, 'F': 14, 'G': 13, 'A': 12, 'B': 11, "C'": 10}
# C4 E8 G8 A4 G4 | E8 D8 C8 D8 E4. | G4 A8 C'8 A4 G4
melody = [(6, 'C', 4), (11, 'E', 8), (15, 'G', 8), (19, 'A', 4), (24, 'G', 4),
          (31, 'E', 8), (35, 'D', 8), (39, 'C', 8), (43, 'D', 8), (47, 'E', 4),
          (56, 'G', 4), (60, 'A', 8), (64, "C'", 8), (68, 'A', 4), (72, 'G', 4)]
for c, name, length in melody:
    r = row_of[name]
    if r == 17:
        put(r, c - 1, 0xC4, 7); put(r, c + 1, 0xC4, 7)
    put(r, c, 0xFE, 15)
    for s in (1, 2, 3):
        rr = r - s
        under = grid[rr][c + 1][0]
        put(rr, c + 1, 0xC5 if under == 0xC4 else 0xB3, 15)
    if length == 8:
        put(r - 3, c + 2, 0xBF, 15)

# The piano: 15 white keys from C, black keys after C, D, F, G and A.
ptop, pleft, kw = 19, 2, 5
keys = 15
black_after = {0, 1, 3, 4, 5}
for r in range(ptop, ptop + 4):
    for k in range(keys):
        for i in range(kw - 1):
            put(r, pleft + kw * k + i, 0x20, 0, 7)
        if k < keys - 1:
            put(r, pleft + kw * k + kw - 1, 0xB3, 0, 7)
for k in range(keys - 1):
    if k % 7 in black_after:
        b = pleft + kw * k + kw - 1
        for r in range(ptop, ptop + 2):
            put(r, b - 1, 0xDE, 0, 7)
            put(r, b, 0xDB, 0, 7)
            put(r, b + 1, 0xDD, 0, 7)
for c in range(pleft, pleft + kw * keys - 1):
    put(ptop + 4, c, 0xDF, 8)

# Footer.
text(24, 2, 'Esc', 15); text(24, 6, 'mutes the tune', 7)
text(24, 24, '-Q', 15); text(24, 27, 'keeps its time in silence', 7)
text(24, 56, '-N', 15); text(24, 59, 'skips it', 7)

def sgr(fg, bg):
    return ESC + b'[0;' + (b'1;' if fg > 7 else b'') + b'3' + str([0, 4, 2, 6, 1, 5, 3, 7][fg & 7]).encode() + \
        b';4' + str([0, 4, 2, 6, 1, 5, 3, 7][bg]).encode() + b'm'

def rows(a, b):
    out = b''
    cur = None
    for r in range(a, b):
        line = grid[r]
        n = W
        while n > 0 and line[n - 1][0] == 0x20 and line[n - 1][2] == 0:
            n -= 1
        for ch, fg, bg in line[:n]:
            if ch == 0x20 and bg == 0:
                fg = cur[0] if cur else 7
            if (fg, bg) != cur:
                out += sgr(fg, bg)
                cur = (fg, bg)
            out += bytes([ch])
        out += b'\r\n'
    return out

def music(s):
    return ESC + b'[MF' + s.encode() + b'\x0e'

out = ESC + b'[0m'
out += rows(0, 3)
out += music('T160 MS L16 O2 CEG>CEG>C8 MN')                # a rising arpeggio
out += rows(3, 19)
out += music('T120 O3 L8 C4EGA4G4 E D C D E4. P8 G4 A>C<A4G4 ' # the tune
             'E G D E C2 P8 >C4<B A G4 E4 F E D E C2 P4')
out += rows(19, 25)[:-2]  # no line end after the last row: the screen does not scroll

# The last phrase lights each key as it sounds.
names = 'CDEFGAB'
def note(key, length):
    col = pleft + kw * key + 2
    octave = 3 + key // 7
    lit = b''.join(ESC + b'[%d;%dH' % (r + 1, col) + sgr(0, 3) + b'  ' for r in (ptop + 2, ptop + 3))
    dim = b''.join(ESC + b'[%d;%dH' % (r + 1, col) + sgr(0, 7) + b'  ' for r in (ptop + 2, ptop + 3))
    return lit + music('O%d %s%s' % (octave, names[key % 7], length)) + dim

for key, length in [(2, 8), (3, 8), (4, 4), (3, 8), (2, 8), (1, 8), (2, 8), (0, 4),
                    (4, 8), (5, 8), (6, 8), (7, 2), (7, 16), (9, 16), (11, 16), (14, 2)]:
    out += note(key, length)
out += ESC + b'[0m'
with open(os.path.join(HERE, 'night-tune.zrk'), 'wb') as f:
    f.write(out)
