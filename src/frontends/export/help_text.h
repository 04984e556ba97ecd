// The text zrkview-export --help writes to standard output. Lines stay under
// 80 columns.
#pragma once

namespace exporter {

inline constexpr char help_text[] =
    "Usage: zrkview-export [-f png|utf8|text] [-o OUT] [-i] [-8] [-W COLS] [-s] [-q]\n"
    "                      [-U | -C] FILE...\n"
    "       zrkview-export --help | --version\n"
    "Renders whole ANSI art pictures, as the viewer's review shows them, to\n"
    "PNG images or UTF-8 text. Music is ignored.\n"
    "\n"
    "Options:\n"
    "  -f png     an indexed 16-colour PNG in the VGA font and colours,\n"
    "             9 pixels a column (720 for 80 columns) and 16 a line (the\n"
    "             default); 24-bit RGB for a picture with exact colours or\n"
    "             characters CP437 does not have\n"
    "  -f utf8    UTF-8 lines with 24-bit colours, safe to cat to a terminal\n"
    "  -f text    plain UTF-8, trailing blanks cut\n"
    "  -o OUT     the output file for one FILE (- is standard output), or an\n"
    "             existing directory, where each FILE's output is named after\n"
    "             it: NAME.png, NAME.utf8 or NAME.txt; by default FILE.png\n"
    "             beside FILE, and utf8 and text to standard output\n"
    "  -i         iCE colours for every file: bright backgrounds, no blink\n"
    "  -8         8-pixel cells: PNGs 8 pixels a column (640 for 80)\n"
    "  -W COLS    every picture COLS wide, 80 to 1024; by default a file's\n"
    "             SAUCE width, else 80\n"
    "  -U         read every FILE as UTF-8 text\n"
    "  -C         read every FILE as CP437; by default a FILE is UTF-8 when it\n"
    "             looks so (see man zrkview)\n"
    "  -s         list each FILE's SAUCE record on standard output instead\n"
    "             of rendering it, and whether its text is read as UTF-8\n"
    "  -q         no progress line (shown for several files on a terminal)\n"
    "  -h, --help show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "A FILE that cannot be opened, or that the viewer would refuse (a key\n"
    "redefinition), is named on standard error and skipped; the others go on.\n"
    "\n"
    "Exit codes:\n"
    "  0  every file written\n"
    "  1  a usage error\n"
    "  2  a file skipped\n"
    "\n"
    "More in man zrkview-export.\n";

}  // namespace exporter
