// SPDX-License-Identifier: GPL-2.0-or-later
// The texts of the command line: --help's modern summary on standard
// output, and the classic usage text of -h. Lines stay under 80 columns.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// After the usage lines, which name the program that was run.
inline constexpr char help_body[] =
    "Shows ANSI art as a VGA screen showed it: zrkview in the terminal,\n"
    "zrkview-sdl in a window, zrkview-headless for scripts and tests, all with\n"
    "this command line.\n"
    "\n"
    "Options take either case, may be grouped (-nD10) and end at --:\n"
    "  -N              ignore music strings\n"
    "  -Q              play music silently, keeping its timing\n"
    "  -I              iCE colours for every file: bright backgrounds, no blink\n"
    "  -U              read every file as UTF-8 text\n"
    "  -C              read every file as CP437; by default a file is UTF-8\n"
    "                  when it looks so (see man zrkview)\n"
    "  -D delay        wait delay milliseconds for each byte of the file\n"
    "  -B baud         show files at a line speed: baud/10 bytes a second\n"
    "  -X max_lines    rows of the high-resolution mode: 50 (default), 43, 25\n"
    "  -W cols         every picture cols wide, 80 to 1024; by default a\n"
    "                  file's SAUCE width, else 80\n"
    "  -T format       read every file as format: ansi bin xbin adf idf tnd\n"
    "                  pcboard avatar ctrla pipe wwiv petscii vt52 icy rip;\n"
    "                  by default a file's SAUCE record, its header, its\n"
    "                  extension, else ansi\n"
    "  -8, -9          8- or 9-pixel cells in the window, whatever the file's\n"
    "                  SAUCE record asks\n"
    "  -S seconds      a slideshow: each picture scrolls down, then stays\n"
    "                  seconds; a folder named shows its files so\n"
    "  -L lines        the slideshow's scrolling, lines a second (default\n"
    "                  10, or the line speed of -B)\n"
    "  -R              a folder's slideshow in a random order\n"
    "  -F file_list    show the files that file_list names\n"
    "  -M file_mask    open the file menu on the files matching file_mask\n"
    "  -G folder       zrkview-sdl: a folder or archive as a gallery of thumbnails\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "  -h              show the classic usage text and exit with code 1\n"
    "\n"
    "Files are patterns with * and ?, matched without regard to case; quote\n"
    "them. With no file named, a piped standard input is shown; otherwise the\n"
    "menu opens on *.zrk (-M '*.*' lists every file).\n"
    "Archives (.zip, .7z, .rar, .lha, .lzh, .cab, .tar and .tar.gz...) are\n"
    "folders: 'pack.zip/*.ans' shows the matching members, and the menu\n"
    "goes into one with Enter. A folder or an archive named opens the menu\n"
    "in it with every file listed; Esc goes on to the next one named.\n"
    "\n"
    "Keys while a file loads:\n"
    "  Esc             stop it and review what is drawn\n"
    "Keys in the review:\n"
    "  Up, Down        one line up or down\n"
    "  PgUp, PgDn      a page up or down\n"
    "  Left, Right     across a picture wider than the screen\n"
    "  keypad +        high-resolution mode; in 50 rows, the overview\n"
    "  keypad -        back to 25 rows\n"
    "  Home, End       the first or the last line\n"
    "  S               a status line: file, lines, width, format\n"
    "  W               the picture again at 80, 132, 160 or its SAUCE width;\n"
    "                  Shift-W: at a width typed in\n"
    "  N, Shift-N      the next or previous match of the menu's search\n"
    "  other keys      on to the next file, the menu or the end\n"
    "Keys in a slideshow's review, besides those:\n"
    "  Space           pause or go on\n"
    "  > (.), < (,)    scroll twice or half as fast\n"
    "  Enter           the next picture now\n"
    "  Esc             end the slideshow\n"
    "Keys in the overview:\n"
    "  any key         back to the review\n"
    "Keys in the menu:\n"
    "  arrows          the previous or next name, a column back or on\n"
    "  PgUp, PgDn      a page back or on\n"
    "  Home, End       the first or last name\n"
    "  Enter           go into a directory or an archive, or show a file\n"
    "  D, M            type a directory, a mask\n"
    "  Tab             the details view, and back\n"
    "  /               find files by name, SAUCE or text, in the folder,\n"
    "                  its subfolders and archives (in the details view)\n"
    "  P, R            a slideshow of the files listed, in order or shuffled\n"
    "  G               zrkview-sdl: the folder as a gallery of thumbnails\n"
    "  Esc             leave the viewer\n"
    "Keys in the details view, besides the moving ones and those above:\n"
    "  1 ... 7         sort by name, title, author, group, date, size,\n"
    "                  columns; again for the other way\n"
    "  Esc             from a search's results back to the folder\n"
    "Keys in the gallery (zrkview-sdl):\n"
    "  arrows, PgUp, PgDn, Home, End, the mouse   choose a picture\n"
    "  Enter, a double click   show it, or open a folder or an archive\n"
    "  Esc             back to where the gallery was opened\n"
    "Keys in the D and M fields:\n"
    "  Ins             switch between overwriting and inserting\n"
    "  Left, Right     move the cursor; Home, End: to the start, the end\n"
    "  Backspace, Del  remove the character before or under the cursor\n"
    "  Enter           take the text\n"
    "  Esc             drop it\n"
    "\n"
    "Environment:\n"
    "  TERM, COLORTERM       the terminal and its colour depth (zrkview)\n"
    "  SDL_AUDIODRIVER       SDL's choice of sound device\n"
    "  XDG_CACHE_HOME        zrkview-sdl: the gallery's thumbnails, under thumbnails\n"
    "  ZRKVIEW_SHOT=DIR      zrkview-sdl: a PNG of the screen at each key read\n"
    "  ZRKVIEW_KEYS=KEYS     zrkview-headless: the keys, in order\n"
    "  ZRKVIEW_DUMP=DIR      zrkview-headless: the screen at each key read\n"
    "  ZRKVIEW_SPEAKER=FILE  zrkview-headless: a log of the speaker\n"
    "  ZRKVIEW_FAIL=LIST     zrkview-headless: make alloc, free, entries fail\n"
    "\n"
    "Exit codes:\n"
    "  0     done: the files shown, or the menu left with Esc\n"
    "  1     an option error, no memory, no terminal or window\n"
    "  2     a file asked for a key redefinition (ESC[...p)\n"
    "  3     a file could not be opened\n"
    "  4     no memory for the menu's list\n"
    "  124   zrkview-headless: the key script ran out\n"
    "  255   a file asked to set or reset a mode (ESC[...h, ESC[...l)\n"
    "\n"
    "More in man zrkview.\n";

// The classic usage text that -h writes, with the options spelt as the
// program takes them and the program named as it was run.
inline std::string usage_text(std::string_view name) {
    return "USAGE:ZRKViEW [-N -Q -D delay -X max_lines\n"
           "             [ -F file_list | -M file_mask | fils1 fils2... ]\n"
           "\n"
           "\t-N - Ignores Music Codes\n"
           "\t-Q - Plays Music Silently (for pauses)\n"
           "\t-D - Waits delay milliseconds between each character\n"
           "       -X - Forces hi-res display to max_lines, default=50 \n"
           "            Use -X 43 for an EGA display, -X 25 for CGA \n"
           "\t-F - display the files listed in file_list\n"
           "\t-M - show a menu of the files matching file_mask\n"
           "            Use -M *.* to display all files                              \n"
           "\tIf neither -F or -M are used, " +
           std::string(name) +
           " will display any file/s listed\n"
           "\ton the command line.  If no files are on the command line, it will\n"
           "\tdisplay a menu of all the .ANS files in the directory.                \n"
           "\n"
           "\tUse the Esc key to abort a loading ANSI or to exit back-scroll.   \n"
           "\tOnce a screen is loaded, use the up, down, PgUp, PgDn, gray Plus, \n"
           "\tand gray Minus keys to view the final image.\n"
           "\n";
}

// The whole help of the program named name (zrkview, zrkview-sdl…).
inline std::string help_text(std::string_view name) {
    const std::string n(name), pad(n.size() + 1, ' ');
    return "Usage: " + n + " [-N] [-Q] [-I] [-U | -C] [-D delay | -B baud]\n       " + pad +
           "[-X max_lines] [-W cols] [-T format] [-8 | -9]\n       " + pad + "[-S seconds [-L lines] [-R]]\n       " +
           pad + "[-F file_list | -M file_mask | -G folder | file...]\n       " + n + " --help | --version\n" +
           help_body;
}

}  // namespace shell
