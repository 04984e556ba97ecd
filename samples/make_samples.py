#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the bundled sample pictures (CP437 bytes with ANSI sequences).

Run from anywhere: python3 samples/make_samples.py. The .zrk files it writes
are committed; this script is how they were made.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ESC = "\x1b["

# ANSI colour number for each PC colour (the viewer maps them back).
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(fg, bg=0, blink=False):
    """Select a PC foreground (0..15) and background (0..7) from scratch."""
    parts = ["0"]
    if fg >= 8:
        parts.append("1")
    if blink:
        parts.append("5")
    parts.append(str(30 + ANSI_OF_PC[fg & 7]))
    parts.append(str(40 + ANSI_OF_PC[bg & 7]))
    return ESC + ";".join(parts) + "m"


def cp437(text):
    return text.encode("cp437")


def write(name, text):
    data = text if isinstance(text, bytes) else cp437(text)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def boxed_title(title, width=80, fg=15, bg=1):
    """A framed title across the screen. A line of all 80 columns already
    moves the cursor to the next row, so it takes no line break of its own."""
    pad = width - 2 - len(title)
    left = pad // 2
    end = "" if width == 80 else "\r\n"
    return (sgr(fg, bg) + "╔" + "═" * (width - 2) + "╗" + sgr(7) + end +
            sgr(fg, bg) + "║" + " " * left + title + " " * (pad - left) + "║" + sgr(7) + end +
            sgr(fg, bg) + "╚" + "═" * (width - 2) + "╝" + sgr(7) + end)


NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "lt grey",
         "dk grey", "lt blue", "lt green", "lt cyan", "lt red", "lt magenta", "yellow", "white"]


def colours():
    out = [ESC + "2J", boxed_title("The sixteen colours of the VGA text screen", 80)]
    out.append(sgr(7) + "      ")
    for bg in range(8):
        out.append(sgr(7) + "bg %d   " % bg)
    out.append("\r\n")
    for fg in range(16):
        out.append(sgr(fg) + "fg %2d " % fg)
        for bg in range(8):
            out.append(sgr(fg, bg) + "▓▒░ Ab ")
        out.append(sgr(7) + " " + sgr(fg) + NAMES[fg][:8] + "\r\n")
    out.append("\r\n" + sgr(7) + "  Blinking (bit 7): ")
    for bg in range(8):
        out.append(sgr(15, bg, blink=True) + " blink ")
    out.append(sgr(7) + "\r\n\r\n")
    # A smooth ramp through the shades, as artists build gradients.
    ramp = [(0, 0, " "), (8, 0, "░"), (8, 0, "▒"), (8, 0, "▓"), (7, 8, "░"), (7, 8, "▒"),
            (7, 8, "▓"), (15, 7, "░"), (15, 7, "▒"), (15, 7, "▓"), (15, 7, "█")]
    out.append("  ")
    for fg, bg, ch in ramp:
        out.append(sgr(fg, bg & 7) + ch * 7)
    out.append(sgr(7) + "\r\n")
    return "".join(out)


def boxes():
    out = [ESC + "2J", boxed_title("Box drawing and shading", 80, 14, 4)]
    styles = [("─│┌┐└┘├┤┬┴┼", 11), ("═║╔╗╚╝╠╣╦╩╬", 10), ("─║╓╖╙╜╟╢╥╨╫", 13), ("═│╒╕╘╛╞╡╤╧╪", 12)]
    rows = [""] * 7
    for (h, v, tl, tr, bl, br, lt, rt, tt, bt, cr), fg in styles:
        c = sgr(fg)
        w = 7
        rows[0] += c + tl + h * w + tt + h * w + tr + "  "
        rows[1] += c + v + " " * w + v + " " * w + v + "  "
        rows[2] += c + lt + h * w + cr + h * w + rt + "  "
        rows[3] += c + v + " " * w + v + " " * w + v + "  "
        rows[4] += c + bl + h * w + bt + h * w + br + "  "
    for r in rows[:5]:
        out.append(r + sgr(7) + "\r\n")
    out.append("\r\n")
    # Shaded panels: light, medium, dark shade and the blocks.
    for i, (fg, bg) in enumerate([(9, 1), (10, 2), (12, 4), (14, 6)]):
        line = sgr(fg, bg)
        for ch in "░▒▓█▀▄▌▐":
            line += ch * 4
        line += sgr(fg, 0) + "  "
        for ch in "▄▀":
            line += ch * 6
        out.append("  " + line + sgr(7) + "\r\n")
    out.append("\r\n")
    # A shaded sphere from the four shade steps over two colours.
    for y in range(-6, 7):
        line = "  "
        for x in range(-20, 21):
            d = math.sqrt((x / 2.0) ** 2 + y * y) / 6.5
            if d > 1:
                line += sgr(7) + " "
                continue
            light = max(0.0, 1 - math.hypot(x / 2.0 + 2.5, y + 2.5) / 8.0)
            steps = [(sgr(1), "░"), (sgr(1), "▒"), (sgr(9, 1), "░"), (sgr(9, 1), "▒"), (sgr(9, 1), "▓"),
                     (sgr(11, 1), "▒"), (sgr(11, 1), "▓"), (sgr(15, 3), "▓"), (sgr(15, 3), "█")]
            code, ch = steps[min(len(steps) - 1, int(light * len(steps) * 1.4))]
            line += code + ch
        out.append(line + sgr(7) + "\r\n")
    return "".join(out)


def long_picture():
    """A scroller of 460 lines: longer than the 400-line buffer."""
    out = [ESC + "2J", boxed_title("A long picture: 460 lines, more than the buffer holds", 80, 15, 2)]
    for n in range(4, 461):
        phase = n / 9.0
        width = int(30 + 24 * math.sin(phase))
        colour = [1, 9, 3, 11, 2, 10, 6, 14, 4, 12, 5, 13][(n // 12) % 12]
        line = sgr(8) + "%4d " % n + sgr(colour) + "▐" + sgr(colour, colour & 7)
        line += "▓" * (width // 3) + "▒" * (width // 3) + "░" * (width - 2 * (width // 3))
        line += sgr(colour) + "▌" + sgr(7)
        out.append(line + "\r\n")
    out.append(sgr(15, 4) + " end of the long picture " + sgr(7))
    return "".join(out)


def cursor_moves():
    out = [ESC + "2J", boxed_title("Cursor movement and save/restore", 80, 15, 5)]
    # A frame drawn with absolute positions, corners last.
    out.append(sgr(14))
    for col in range(10, 71):
        out.append(ESC + "6;%dH═" % col + ESC + "20;%dH═" % col)
    for row in range(7, 20):
        out.append(ESC + "%d;10H║" % row + ESC + "%d;70H║" % row)
    out.append(ESC + "6;10H╔" + ESC + "6;70H╗" + ESC + "20;10H╚" + ESC + "20;70H╝")
    # A diagonal with relative moves: down one, right two each step.
    out.append(ESC + "8;14H" + sgr(10))
    for _ in range(10):
        out.append("\\" + ESC + "B" + ESC + "C")
    # Save, write elsewhere, restore and go on where we were.
    out.append(ESC + "8;40H" + sgr(11) + "saved here:" + ESC + "s")
    out.append(ESC + "18;40H" + sgr(13) + "a note far below" + ESC + "u" + sgr(15) + " and back")
    # Up and left moves build a staircase from the bottom right.
    out.append(ESC + "18;66H" + sgr(12))
    for _ in range(8):
        out.append("█" + ESC + "A" + ESC + "2D")
    # Clear-to-end-of-line inside the frame on blue.
    out.append(ESC + "22;30H" + sgr(15, 1) + ESC + "K" + " cleared to the end of the line")
    out.append(ESC + "24;1H" + sgr(7))
    return "".join(out)


# ---- the scene's other formats, one small file each, in samples/formats --

CONSOLE_FONT = "/usr/share/consolefonts/default8x16.psf.gz"


def vga_font():
    """The 256 glyphs of the system's 8x16 VGA console font, 16 bytes each."""
    import gzip
    with gzip.open(CONSOLE_FONT) as f:
        data = f.read()
    return bytearray(data[4:4 + 256 * 16])


def bold(font, height=16):
    """Every glyph a pixel wider: the font a picture brings looks its own."""
    return bytearray(b | (b >> 1) for b in font)


def sauce(title, data_type, file_type, tinfo1=0, tinfo2=0, flags=0, font=""):
    rec = bytearray(b"SAUCE00")
    rec += title.encode("cp437").ljust(35, b" ")
    rec += b"zrkview".ljust(20, b" ") + b"samples".ljust(20, b" ") + b"20261224"
    rec += (0).to_bytes(4, "little") + bytes([data_type, file_type])
    rec += tinfo1.to_bytes(2, "little") + tinfo2.to_bytes(2, "little") + bytes(4)
    rec += bytes([0, flags]) + font.encode("cp437").ljust(22, b"\0")
    assert len(rec) == 128
    return b"\x1a" + bytes(rec)


def cells_of(width, lines, paint):
    """width x lines (char, attr) pairs from paint(col, line)."""
    out = bytearray()
    for y in range(lines):
        for x in range(width):
            ch, attr = paint(x, y)
            out += bytes([ch, attr])
    return out


def text_at(text, x0, y, x, line, attr):
    if line == y and x0 <= x < x0 + len(text):
        return cp437(text[x - x0])[0], attr
    return None


def bin_sample():
    width, lines = 100, 12

    def paint(x, y):
        return (text_at("BIN: 100 columns, the width its SAUCE record gives", 4, 1, x, y, 0x1F) or
                text_at("every cell a character and an attribute, no sequences", 4, 3, x, y, 0x0E) or
                (0xB0 + (x + y) % 3, ((x // 6) % 16) | (((y // 3) % 8) << 4)))
    return bytes(cells_of(width, lines, paint)) + sauce("BIN sample", 5, width // 2)


def xbin_runs(cells):
    """Compresses (char, attr) pairs with the four run kinds, so the sample
    holds each of them."""
    out = bytearray()
    pairs = [(cells[i], cells[i + 1]) for i in range(0, len(cells), 2)]
    i = 0
    while i < len(pairs):
        n = 1
        while i + n < len(pairs) and n < 64 and pairs[i + n] == pairs[i]:
            n += 1
        if n > 1:  # both the same
            out += bytes([0xC0 | (n - 1), pairs[i][0], pairs[i][1]])
            i += n
            continue
        n = 1
        while i + n < len(pairs) and n < 64 and pairs[i + n][0] == pairs[i][0]:
            n += 1
        if n > 1:  # one character, attributes of their own
            out += bytes([0x40 | (n - 1), pairs[i][0]]) + bytes(p[1] for p in pairs[i:i + n])
            i += n
            continue
        n = 1
        while i + n < len(pairs) and n < 64 and pairs[i + n][1] == pairs[i][1]:
            n += 1
        if n > 1:  # one attribute, characters of their own
            out += bytes([0x80 | (n - 1), pairs[i][1]]) + bytes(p[0] for p in pairs[i:i + n])
            i += n
            continue
        out += bytes([0x00, pairs[i][0], pairs[i][1]])
        i += 1
    return bytes(out)


def xbin_sample():
    width, lines = 80, 12
    # A warm palette of its own: 6-bit values.
    palette = bytearray()
    for i in range(16):
        level = i * 4 + 3
        palette += bytes([min(63, level + 8), level * 3 // 4, level // 3])

    def paint(x, y):
        return (text_at("XBin: its own palette and a bold font, compressed", 4, 1, x, y, 0x0F) or
                text_at("bright backgrounds: no blink", 4, 3, x, y, 0xE1) or
                (0xDB if (x + 2 * y) % 16 < 8 else 0xB1, (x // 5) % 16 | ((y % 16) << 4)))
    flags = 1 | 2 | 4 | 8
    header = b"XBIN\x1a" + width.to_bytes(2, "little") + lines.to_bytes(2, "little") + bytes([16, flags])
    body = xbin_runs(cells_of(width, lines, paint))
    return header + bytes(palette) + bytes(bold(vga_font())) + body + sauce("XBin sample", 6, 0, width, lines)


# The EGA palette registers' entries among ADF's 64.
EGA_ENTRIES = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63]


def adf_sample():
    palette = bytearray(64 * 3)
    for i, e in enumerate(EGA_ENTRIES):  # a cool palette, blues to whites
        level = i * 4 + 3
        palette[3 * e:3 * e + 3] = bytes([level // 3, level * 2 // 3, min(63, level + 10)])

    def paint(x, y):
        return (text_at("ADF: a 64-colour palette of which 16 show, its own font", 4, 1, x, y, 0x0F) or
                (0xDC, (x // 5) % 16 | (((y + x // 20) % 16) << 4)))
    return (bytes([1]) + bytes(palette) + bytes(bold(vga_font())) + bytes(cells_of(80, 10, paint)) +
            sauce("ADF sample", 0, 0))


def idf_sample():
    width, lines = 80, 10

    def paint(x, y):
        return (text_at("IDF: runs of cells, the font and palette at its end", 4, 1, x, y, 0x4F) or
                (0x20, ((y * 2 + x // 40) % 16) << 4))
    cells = cells_of(width, lines, paint)
    body = bytearray()
    pairs = [(cells[i], cells[i + 1]) for i in range(0, len(cells), 2)]
    i = 0
    while i < len(pairs):
        n = 1
        while i + n < len(pairs) and pairs[i + n] == pairs[i]:
            n += 1
        if n >= 3:
            body += bytes([1, 0]) + n.to_bytes(2, "little") + bytes(pairs[i])
        else:
            for p in pairs[i:i + n]:
                body += bytes(p)
        i += n
    header = b"\x041.4" + (0).to_bytes(2, "little") + (0).to_bytes(2, "little")
    header += (width - 1).to_bytes(2, "little") + (lines - 1).to_bytes(2, "little")
    palette = bytearray()
    for i in range(16):  # greens
        level = i * 4 + 3
        palette += bytes([level // 2, min(63, level + 6), level // 2])
    return header + bytes(body) + bytes(vga_font()) + bytes(palette) + sauce("IDF sample", 0, 0)


def tundra_sample():
    out = bytearray(b"\x18TUNDRA24")
    for y in range(8):
        out += bytes([1]) + y.to_bytes(4, "big") + (2).to_bytes(4, "big")
        for x in range(76):
            r, g, b = x * 255 // 75, y * 255 // 7, 255 - x * 255 // 75
            label = "TundraDraw: 24-bit colours, each the nearest of the 16 "
            ch = cp437(label[x % len(label)])[0] if y == 0 else 0xDB
            out += bytes([6, ch, 0, r, g, b, 0, b // 3, 0, r // 3])
    return bytes(out) + sauce("TundraDraw sample", 1, 8)


def pcboard_sample():
    text = ("@CLS@@X1F PCBoard colour codes @X07\r\n\r\n"
            "@X0EPCBoard codes set the colour:@X07 " + "".join("@X%X%X#" % (b, f) for b, f in
                                                     zip(range(8), range(8, 16))) + "@X07\r\n"
            "@X0Bcolumn 1@POS:30@@X0Acolumn 30, moved by a POS code\r\n" +
            ESC + "1;35mand ANSI beside them" + ESC + "0m\r\n")
    return cp437(text)


def avatar_sample():
    def attr(a):
        return "\x16\x01" + chr(a)
    text = ("\x0c" + attr(0x1F) + " Avatar/0 " + attr(0x07) + "\r\n\r\n" + attr(0x0E) +
            "^V^A colours, ^Y repeats: " + attr(0x0C) + "\x19\xdb\x14" + attr(0x07) + "\r\n" +
            attr(0x0A) + "\x16\x08\x05\x28" + "moved with ^V^H" + attr(0x07) + "\r\n")
    return text.encode("latin-1")


def ctrla_sample():
    text = ("\x01L\x01H\x01W\x014 Synchronet Ctrl-A codes \x01N\r\n\r\n"
            "\x01Y\x01Hyellow \x01N\x01Rred \x01Ggreen \x01H\x01Ccyan on \x011red\x01N\r\n")
    return text.encode("latin-1")


def pipe_sample():
    text = ("|15|17 Pipe colour codes |07|16\r\n\r\n" +
            "".join("|%02d%02d " % (n, n) for n in range(1, 16)) + "|07\r\n" +
            "".join("|%02d|15 %02d " % (n, n) for n in range(16, 24)) + "|07|16\r\n")
    return cp437(text)


def wwiv_sample():
    text = ("\x034 WWIV heart codes \x030\r\n\r\n" +
            "".join("\x03%d^C%d " % (n, n) for n in range(10)) + "\x030\r\n")
    return text.encode("latin-1")


def petscii_sample():
    """A C64 stream: clear, the colour codes, reverse and the graphics set."""
    colours = [0x05, 0x1C, 0x1E, 0x1F, 0x81, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9E, 0x9F]
    out = bytearray([0x93, 0x9A])
    out += b"\r  **** PETSCII ON THE C64 SCREEN ****\r\r"
    out += bytes([0x05]) + b" SIXTEEN COLOURS:\r "
    for c in colours:
        out += bytes([c, 0x12]) + b"  " + bytes([0x92])
    out += b"\r\r" + bytes([0x9E]) + b" GRAPHICS: "
    out += bytes(range(0xA1, 0xC0)[:24]) + b"\r "
    out += bytes([0x9F]) + bytes(range(0xC1, 0xDB)) + b"\r\r"
    for row in range(6):
        out += bytes([colours[row % len(colours)]]) + b" "
        out += bytes([0x12]) + bytes([0xA0] * (4 + 4 * row)) + bytes([0x92, 0xDF]) + b"\r"
    out += bytes([0x9A]) + b"\r READY.\r"
    return bytes(out)


def vt52_sample():
    """Atari ST console text: clear, positions, the ST's colours."""
    esc = "\x1b"
    text = esc + "E" + esc + "b\x0f" + esc + "c\x00"
    text += esc + "Y" + chr(32 + 1) + chr(32 + 4) + "VT52 on the ST's 40 columns"
    for n in range(1, 16):
        text += esc + "Y" + chr(32 + 3 + n) + chr(32 + 4) + esc + "b" + chr(n) + "colour %2d " % n
        text += esc + "c" + chr(n) + "          " + esc + "c\x00"
    text += esc + "Y" + chr(32 + 21) + chr(32 + 4) + esc + "b\x01" + esc + "p reverse " + esc + "q"
    return text.encode("latin-1")


def rip_sample():
    """RIPscrip commands: lines, boxes, fills, curves, stroked text, a button."""
    return ("!|*|c0F|L0A0A8C2S|c0E|R0K465K6Y|S0704|B6446B46Y|c0A|CDW2S1O|S0109|oDW782814|c0D|"
            "I2S8C002I14|c0B|Z8C8C9Q5KCI9GGO8C14|c0C|p03GO0AHI1OFU1O|c09|@0K0KHello RIP|"
            "Y01000400|c0F|@0K14Triplex font|Y04000400|@8C14Gothic|c0E|R6Y0AB42I|S0802|"
            "F780K0E|1B00000200E802000F0F080700000000000000|1UBO8CEG9600000<>OK<>\r\n"
            "\x1b[1;33mText outside commands\r\n!|#\r\n").encode("latin-1")


def format_samples():
    os.makedirs(os.path.join(HERE, "formats"), exist_ok=True)
    for name, data in [("wide.bin", bin_sample()), ("warm.xb", xbin_sample()), ("cool.adf", adf_sample()),
                       ("green.idf", idf_sample()), ("gradient.tnd", tundra_sample()),
                       ("board.pcb", pcboard_sample()), ("avatar.avt", avatar_sample()),
                       ("sync.msg", ctrla_sample()), ("codes.pipe", pipe_sample()), ("hearts.wwiv", wwiv_sample()),
                       ("ready.seq", petscii_sample()), ("atari.vt52", vt52_sample()), ("shapes.rip", rip_sample())]:
        write(os.path.join("formats", name), data)


def main():
    write("colours.zrk", colours())
    write("boxes.zrk", boxes())
    write("long.zrk", long_picture())
    write("cursor.zrk", cursor_moves())
    format_samples()


if __name__ == "__main__":
    main()
