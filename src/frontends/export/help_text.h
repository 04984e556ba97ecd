// The text zrkview-export --help writes to standard output. Lines stay under
// 80 columns.
#pragma once

namespace exporter {

inline constexpr char help_text[] =
    "Usage: zrkview-export [-f png|utf8|text] [-o OUT] [-i] [-8] [-s] [-q]\n"
    "                      [--scale N | --fit WIDTH] FILE...\n"
    "       zrkview-export --help | --version\n"
    "Renders whole ANSI art pictures, as the viewer's review shows them, to\n"
    "PNG images or UTF-8 text. Music is ignored.\n"
    "\n"
    "Options may stand anywhere among the FILEs (-- ends them); a FILE of -\n"
    "is standard input. Each short option has a long form: --format=FORMAT,\n"
    "--output=OUT, --ice, --eight, --sauce, --quiet.\n"
    "\n"
    "Options:\n"
    "  -f png     an indexed 16-colour PNG in the VGA font and colours,\n"
    "             720 pixels wide and 16 a line (the default)\n"
    "  -f utf8    UTF-8 lines with 24-bit colours, safe to cat to a terminal\n"
    "  -f text    plain UTF-8, trailing blanks cut\n"
    "  -o OUT     the output file for one FILE (- is standard output), or an\n"
    "             existing directory, where each FILE's output is named after\n"
    "             it: NAME.png, NAME.utf8 or NAME.txt; by default FILE.png\n"
    "             beside FILE, and utf8 and text to standard output\n"
    "  -i         iCE colours for every file: bright backgrounds, no blink\n"
    "  -8         8-pixel cells: PNGs 640 pixels wide\n"
    "  -s         list each FILE's SAUCE record on standard output instead\n"
    "             of rendering it\n"
    "  -q         no progress line (shown for several files on a terminal)\n"
    "  --scale N  PNGs N times as large (1 to 4), still 16 colours\n"
    "  --fit WIDTH  a thumbnail of the first screen, WIDTH pixels wide\n"
    "  -h, --help show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "A FILE that cannot be opened, is not a regular file, or that the viewer\n"
    "would refuse (a key redefinition), is named on standard error with the\n"
    "reason and skipped; the others go on. An output is replaced whole by a\n"
    "rename, or not at all; a device or FIFO in its place is written into.\n"
    "\n"
    "Exit codes:\n"
    "  0  every file written\n"
    "  1  a usage error\n"
    "  2  a file skipped\n"
    "  130, 143, 129  ended by SIGINT, SIGTERM, SIGHUP\n"
    "\n"
    "More in man zrkview-export.\n";

}  // namespace exporter
