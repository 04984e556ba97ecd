#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the crafted seeds of fuzz/corpus: for view_fuzz small files that
each reach one corner of the engine, for menu_fuzz key sequences through the
menu and the line input field. The targets read their options and keys from
the end of the input."""
import os
import sys

ESC = b"\x1b["
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "view")


def trailer(options=0, keys=()):
    # keys come off the end one by one after the count and the options
    return bytes(reversed(keys)) + bytes([len(keys), options])


UP, DOWN, PGUP, PGDN, KPPLUS, KPMINUS = 2, 3, 8, 9, 10, 11
HELD = 0x80  # a key held back till the review

lines_450 = b"".join(b"line %d\r\n" % i for i in range(450))
# A sequence that straddles the end of the first 10,000-byte window.
straddle = b"x" * 9990 + ESC + b"1;31;44;5m" + b"after" + b"\r\n" * 30
# A window of nothing but sequence parameters, then more file.
long_param = ESC + b"1;" * 6000 + b"m" + b"y" * 5000 + ESC + b"3" * 9000 + b"J"

# A SAUCE record with one comment line and the iCE flag.
sauce = (b"COMNT" + b"greets".ljust(64) + b"SAUCE00" + b"Night Tune".ljust(35) + b"zrk".ljust(20) +
         b"Founders".ljust(20) + b"19960417" + (14).to_bytes(4, "little") + bytes([1, 1]) +
         (80).to_bytes(2, "little") + (25).to_bytes(2, "little") + bytes(4) + bytes([1, 1]) +
         b"IBM VGA".ljust(22, b"\0"))
assert len(sauce) == 69 + 128

seeds = {
    "text": b"Hello, world\r\nSecond line\nThird\rFourth\n\rFifth",
    "colours": ESC + b"1;34;43mbold" + ESC + b"0m " + ESC + b"5;31mblink" + ESC + b"m" + ESC + b";31m" + ESC +
    b"31;m" + ESC + b"1 31m" + ESC + b"39;38;48;99m.",
    "cursor": ESC + b"10;20Hat" + ESC + b"5A" + ESC + b"3B" + ESC + b"7C" + ESC + b"2D" + ESC + b"sX" + ESC +
    b"H" + ESC + b";5f" + ESC + b"uY" + ESC + b"K" + ESC + b"1K" + ESC + b"2J" + ESC + b"0J",
    "far_moves": ESC + b"99999A" + ESC + b"99999B" + ESC + b"32767C" + ESC + b"99999999D" + ESC + b"0;0H" + ESC +
    b"400;200H" + ESC + b"255B" + ESC + b"256B" + ESC + b"374Bz",
    "unknown_final": ESC + b"6nHello" + ESC + b"5\r\nline" + ESC + b"2Sscroll",
    "mode_prefix": ESC + b"=7hwrap" + ESC + b"=7l" + ESC + b"=3x" + ESC + b"=",
    "refuse_mode": b"before" + ESC + b"7h",
    "refuse_reset": ESC + b"25l",
    "private_modes": ESC + b"?7h" + ESC + b"?25;1l" + ESC + b"?33hice" + ESC + b"5;44m " + ESC + b"?33l" + ESC +
    b"?h" + ESC + b"?7xh",
    "true_colour": ESC + b"1;255;85;85tred" + ESC + b"0;0;0;170tblue" + ESC + b"?33h" + ESC + b"0;999;999;999t" +
    ESC + b"8;25;80t" + ESC + b"1;;9;9t" + ESC + b"t" + ESC + b"1 tHere",
    "sauce": ESC + b"5;44mbright\x1a" + sauce,
    "refuse_key": ESC + b'65;"hello"p',
    "incomplete": b"text" + ESC + b"1;3",
    "lone_escape": b"\x1b\x1bA\x1b\x1b[",
    "music": ESC + b"MFT120L4O3CDE\x0e" + ESC + b"MS C4. D8.. E#F-G+ >A<B O9C O0C P P4 N40\x0e" + ESC +
    b"ML C\r\n" + b"after",
    "music_edges": ESC + b"ML0T0P0C0 L99999 T99999 O99999 C99999 P32768\x0e" + ESC + b"MT1L1C1...\x0e" + ESC +
    b"MB" + b"-" * 200 + b"C\x0e",
    "music_unended": b"tune" + ESC + b"MFT200L8CDEFGAB>C<BAGFEDC",
    "ctrl_z": b"shown\x1anot shown",
    "nul": b"shown\x00not shown",
    "wrap_80": b"x" * 80 + b"\r\n" + b"y" * 81 + b"\r\n" + b"z" * 160,
    "scroll_450": lines_450,
    "straddle": straddle,
    "long_param": long_param,
    "every_byte": bytes(range(256)),
    # Art of today as converters make it: full lines of exact colours, half
    # blocks and sextants, reverse video, a held wrap at the bottom row.
    "todays_art": (b"".join(ESC + b"38;2;%d;9;9m\xe2\x96\x84" % i + ESC + b"48;5;%dm\xf0\x9f\xac\x80" % i +
                            (ESC + b"7m" if i % 3 else ESC + b"0m") for i in range(40)) + ESC + b"0m\n") * 30 +
    ESC + b"25;1H" + b"\xe2\x94\x80" * 80 + ESC + b"?7l" + b"x" * 90 + ESC + b"=7h" + ESC + b"91;104m!",
    "exact_cp437": (ESC + b"1;200;10;10t\xdb" + ESC + b"0;1;2;3t\xdc" + ESC + b"5C" + ESC + b"38;5;33mA" + ESC +
                    b"1:31mB" + ESC + b"0;5:44mC" + ESC + b"95;107mD" + ESC + b"0m" + ESC + b"s" + ESC + b"u\r\n") * 40,
}
runs = {
    "music": trailer(0, ()),
    "music_edges": trailer(2, ()),  # silent: every wait, no tone
    "music_unended": trailer(2, (0,)),  # Esc while it plays
    "scroll_450": trailer(0, (HELD | PGUP, HELD | UP, HELD | KPPLUS, HELD | PGDN, HELD | DOWN, HELD | KPMINUS)),
    "cursor": trailer(1 | (6 << 2), ()),  # music ignored, hires_lines 400
    "colours": trailer(3 << 2, ()),  # hires_lines 0
    "text": trailer(3 << 5, (0,)),  # a delay, Esc while loading
}

os.makedirs(out, exist_ok=True)
for name, body in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(body + runs.get(name, trailer()))

# menu_fuzz: from the end, the choice, the field's width, column, row and
# attribute; from the front the field's text (ended by a backslash and
# another byte); then keys, taken from the end backwards.
TOKENS = ["esc", "enter", "up", "down", "left", "right", "home", "end", "pgup", "pgdn", "ins", "del", "bs",
          "tab", "space", "kp+", "kp-", "kp5", "f1", "f12", "d", "m", "D", "M", "a", "b", "e", "s", "u", "z", "0", "9", ".", "*",
          "?", "/", "~", "-", "_", "%", "\\", "$", ";", "[", "\"", "'", "`", "|", "<", ">", "!", "#", "&",
          "(", ")", "{", "}"]


def menu_seed(whole, keys, text=b"", width=12, col=25, row=7, attr=0x0F):
    k = bytes(TOKENS.index(t) for t in keys)
    return text + b"\\x" + bytes(reversed(k)) + bytes([attr, row + 3, col + 5, width + 2, 1 if whole else 0])


menu_out = os.path.join(os.path.dirname(out), "menu")
menu_seeds = {
    "browse": menu_seed(True, ["down", "right", "pgdn", "end", "pgup", "home", "left", "up", "esc"]),
    "open_file": menu_seed(True, ["down", "down", "enter", "pgup", "esc", "esc"]),
    "enter_dirs": menu_seed(True, ["home", "enter", "home", "down", "enter", "home", "enter", "esc"]),
    "type_dir": menu_seed(True, ["d", "s", "u", "b", "enter", "d", ".", ".", "enter", "d", "/", "enter", "esc"]),
    "type_mask": menu_seed(True, ["m", "*", ".", "*", "enter", "m", "?", "?", "?", "enter", "m", "esc", "esc"]),
    "edit_keys": menu_seed(False, ["a", "left", "ins", "z", "home", "del", "end", "bs", "right", "9", "enter"],
                           b"hello"),
    "edit_full": menu_seed(False, ["ins", "a", "a", "a", "bs", "bs", "del", "enter"], b"xxxxxxxxxxxx"),
    "edit_narrow": menu_seed(False, ["a", "b", "e", "s", "u", "z", "enter"], b"", width=0, col=79, row=49),
    "edit_negative": menu_seed(False, ["a", "left", "del", "bs", "esc"], b"", width=-2, col=-5, row=-3),
}
os.makedirs(menu_out, exist_ok=True)
for name, body in menu_seeds.items():
    with open(os.path.join(menu_out, name), "wb") as f:
        f.write(body)
# archive_fuzz: an archive's bytes, then one byte that picks the extension it
# is written under (0 .zip, 4 .tar.gz, 8 .tar); libarchive reads the format
# from the bytes, whatever the extension.
import bz2
import gzip
import io
import tarfile
import zipfile


def zip_bytes(members, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, body in members:
            z.writestr(zipfile.ZipInfo(name, date_time=(1996, 4, 17, 0, 0, 0)), body, method)
    return buf.getvalue()


def tar_bytes(members, compress=None):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w") as t:
        for name, body in members:
            info = tarfile.TarInfo(name)
            info.size = len(body)
            t.addfile(info, io.BytesIO(body))
    # Compressed here, without a time in the header: the same seeds each run.
    return compress(buf.getvalue()) if compress else buf.getvalue()


pack = [("FILE_ID.DIZ", b"the pack"), ("art/a.ans", ESC + b"1;31mred"), ("art/deep/b.ans", b"deep"),
        ("c.ans", b"top" + b"\x1aSAUCE00" + bytes(121))]
stored = zip_bytes([("old.ans", b"old"), ("new.ans", b"new")], zipfile.ZIP_STORED)
imploded = bytearray(stored)
imploded[8] = 6  # the first member's method: Implode
imploded[stored.index(b"PK\x01\x02") + 10] = 6
archive_out = os.path.join(os.path.dirname(out), "archive")
archive_seeds = {
    "zip_nested": zip_bytes(pack) + bytes([0]),
    "zip_stored": stored + bytes([0]),
    "zip_imploded": bytes(imploded) + bytes([0]),
    "zip_climbing": zip_bytes([("../../up.ans", b"up"), ("/abs.ans", b"abs"), ("a\\..\\..\\b.ans", b"b")]) +
    bytes([0]),
    "zip_bomb": zip_bytes([("zeros.ans", bytes(1 << 22))]) + bytes([0]),
    "zip_cut": zip_bytes(pack)[:150] + bytes([0]),
    "tar_gz": tar_bytes(pack, lambda b: gzip.compress(b, mtime=0)) + bytes([4]),
    "tar_bz2": tar_bytes(pack, bz2.compress) + bytes([5]),
    "tar": tar_bytes(pack) + bytes([8]),
}
os.makedirs(archive_out, exist_ok=True)
for name, body in archive_seeds.items():
    with open(os.path.join(archive_out, name), "wb") as f:
        f.write(body)
sys.exit(0)
