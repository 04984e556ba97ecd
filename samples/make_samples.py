#!/usr/bin/env python3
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


def main():
    write("colours.zrk", colours())
    write("boxes.zrk", boxes())
    write("long.zrk", long_picture())
    write("cursor.zrk", cursor_moves())


if __name__ == "__main__":
    main()
