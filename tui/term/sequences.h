// Every control sequence the terminal backend sends or recognises by its bytes, named once.
// Terminfo's strings take the place of some of them where the entry has its own.
#pragma once

#include <string_view>

namespace tui::term::seq {

inline constexpr char ESCBYTE = '\x1b';
inline constexpr std::string_view ESC = "\x1b";   // also the Esc key's own code
inline constexpr std::string_view CSI = "\x1b[";  // control sequence introducer
inline constexpr std::string_view SS3 = "\x1bO";  // single shift 3: application-mode keys
inline constexpr std::string_view OSC = "\x1b]";  // operating system command
inline constexpr std::string_view BEL = "\a";     // the bell, and an OSC's end

// Screen modes.
inline constexpr std::string_view ALTSCREENON = "\x1b[?1049h";   // smcup's usual string
inline constexpr std::string_view ALTSCREENOFF = "\x1b[?1049l";  // rmcup's
inline constexpr std::string_view AUTOWRAPOFF = "\x1b[?7l";
inline constexpr std::string_view AUTOWRAPON = "\x1b[?7h";
inline constexpr std::string_view KEYPADON = "\x1b[?1h\x1b=";   // smkx's usual string
inline constexpr std::string_view KEYPADOFF = "\x1b[?1l\x1b>";  // rmkx's
inline constexpr std::string_view PASTEON = "\x1b[?2004h";      // bracketed paste
inline constexpr std::string_view PASTEOFF = "\x1b[?2004l";

// Colours, erasing and the cursor's place.
inline constexpr std::string_view SGRRESET = "\x1b[0m";     // the terminal's default colours
inline constexpr std::string_view SGRBLACK = "\x1b[0;40m";  // defaults on a black background
inline constexpr std::string_view HOME = "\x1b[H";
inline constexpr std::string_view ERASEDISPLAY = "\x1b[2J";
inline constexpr std::string_view ERASEBELOW = "\x1b[J";  // ED 0: from the cursor to the end
inline constexpr std::string_view LINEFEED = "\n";        // down a row, scrolling at the bottom
inline constexpr std::string_view NEWLINE = "\r\n";  // a plain text's line end on a raw terminal
inline constexpr char PARAMSEP = ';';                // between a sequence's numbers
inline constexpr char SGREND = 'm';
inline constexpr char POSITIONEND = 'H';  // CUP
inline constexpr char UPEND = 'A';        // CUU
inline constexpr char DOWNEND = 'B';      // CUD
inline constexpr char RIGHTEND = 'C';     // CUF
inline constexpr char LEFTEND = 'D';      // CUB
inline constexpr char COLUMNEND = 'G';    // CHA

// The cursor's visibility, shape and colour.
inline constexpr std::string_view CURSORHIDE = "\x1b[?25l";
inline constexpr std::string_view CURSORSHOW = "\x1b[?25h";
inline constexpr std::string_view CURSORUNDERLINE = "\x1b[4 q";
inline constexpr std::string_view CURSORBLOCK = "\x1b[2 q";
inline constexpr std::string_view CURSORDEFAULT = "\x1b[0 q";       // Se's usual string
inline constexpr std::string_view LINUXUNDERLINE = "\x1b[?2c";      // the Linux console's
inline constexpr std::string_view LINUXHALFBLOCK = "\x1b[?4c";      //
inline constexpr std::string_view LINUXCURSORDEFAULT = "\x1b[?0c";  //
// The terminal's answers: device control strings, DCS ... ST, and the other control strings it
// may answer with, OSC ... ST or BEL and APC ... ST; cursor position reports, CSI row ; col R.
inline constexpr std::string_view DCS = "\x1bP";
inline constexpr std::string_view APC = "\x1b_";
inline constexpr std::string_view ST = "\x1b\\";
inline constexpr char POSITIONREPORTEND = 'R';
// DECRQSS for DECSCUSR: asks for the cursor's style, answered as DCS 1 $ r Ps SP q ST.
inline constexpr std::string_view CURSORSTYLEQUERY = "\x1bP$q q\x1b\\";
inline constexpr std::string_view CURSORSTYLEANSWER = "\x1bP1$r";
inline constexpr std::string_view CURSORSTYLEEND = " q";             // DECSCUSR's final bytes
inline constexpr std::string_view CURSORCOLOUR = "\x1b]12;%p1%s\a";  // Cs's usual string
inline constexpr std::string_view CURSORCOLOURRESET = "\x1b]112\a";  // Cr's
// mlterm leaves OSC 12 alone and sets the cursor's colour through its own configuration OSC.
inline constexpr std::string_view MLTERMCURSORCOLOUR = "\x1b]5379;cursor_bg_color=%p1%s\a";
inline constexpr std::string_view MLTERMCURSORCOLOURRESET = "\x1b]5379;cursor_bg_color=\a";

// The character sets of G0: ASCII, DEC line drawing.
inline constexpr std::string_view CHARSETASCII = "\x1b(B";
inline constexpr std::string_view CHARSETDEC = "\x1b(0";

// XTWINOPS: resize the window to rows x columns, as CSI 8 ; rows ; columns t.
inline constexpr std::string_view RESIZESTART = "\x1b[8;";
inline constexpr char RESIZEEND = 't';

// What a terminal in bracketed-paste mode sends around pasted text.
inline constexpr std::string_view PASTESTART = "\x1b[200~";
inline constexpr std::string_view PASTEEND = "\x1b[201~";

// Keys some terminals send outside their terminfo strings: st's Insert, Delete and Ctrl+End
// without keypad-transmit mode.
inline constexpr std::string_view STINSERT = "\x1b[4h";
inline constexpr std::string_view STDELETE = "\x1b[P";
inline constexpr std::string_view STCTRLEND = "\x1b[J";

}  // namespace tui::term::seq
