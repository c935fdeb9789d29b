/*
 * Holds the help texts as fixed blocks and joins them for the subcommand asked about. Blocks that
 * several subcommands share are written once, and HelpText decides which go into a text and in
 * what order. Joining adds no line breaks, so each block ends its own last line, and one that
 * needs a gap after it carries the blank line itself.
 */
#include "cli/Help.h"

namespace trel::cli {

namespace {

// Returned when no subcommand is named. The compiler joins the adjacent literals into one string,
// so each line needs its own newline escape. The text contains %04d and must be printed as data,
// not passed as a printf format.
const char kOverview[] =
    "usage: trel COMMAND [OPTIONS] SCRIPT\n"
    "\n"
    "  info     describe the clip, with the ffmpeg and ffplay lines that read\n"
    "           the frames of trel raw\n"
    "  render   write each frame as a picture, or encode the frames into one\n"
    "           video file through ffmpeg\n"
    "  raw      write the frames to standard output, 4 bytes a pixel B, G, R, A\n"
    "  play     show the clip in ffplay\n"
    "  --version  the version of trel and of the image library it runs on\n"
    "\n"
    "SCRIPT is a script file, or -e TEXT for a script given inline. Run\n"
    "\"trel COMMAND --help\" for a command's options, \"man trel\" for all of it.\n"
    "\n"
    "Script functions ([name]type is optional: s string, i integer, b bool):\n"
    "  trelreadpic([filename]s, [orient]b)\n"
    "      the file's first image as one frame at 10 fps; default magick:rose;\n"
    "      orient=true turns photos upright by their EXIF orientation (all three)\n"
    "  trelreadanim([filename]s, [coalesce]b, [orient]b)\n"
    "      one frame per image of a GIF, TIFF, ... at 10 fps; coalesce=true\n"
    "      composes each image on the canvas (default false)\n"
    "  trelreadseq([file]s, [start]i, [stop]i, [fps]i, [textmode]i, [posx]i, [posy]i,\n"
    "              [scan]b, [missing]s, [orient]b, [fit]s)\n"
    "      numbered files, printf style (\"img%04d.png\"), one a frame; defaults\n"
    "      start 0, stop 1500, fps 25, textmode 0 (1: file name, 2: whole\n"
    "      name as a label), posx 0, posy 0 (negative: from the right, bottom);\n"
    "      scan=true: the range from the files found; missing \"black\", \"hold\"\n"
    "      or \"error\"; fit \"stretch\", \"pad\" or \"crop\"\n"
    "  trelmog(clip, [argva]s, [argvb]s, [argvc]s, [argvd]s)\n"
    "      up to four ImageMagick option words on every frame (\"-blur\", \"0x2\")\n"
    "\n"
    "Script language:\n"
    "  one statement a line, # starts a comment; name = expression assigns\n"
    "  values: 12, -8, 23.976, true, false, \"text\" (no escapes), names, last\n"
    "  calls f(a, b, name=value); f() may be f; clip.f(x) means f(clip, x)\n"
    "  a bare expression's value is last; a call that wants a clip first takes\n"
    "  last when it is left out; the script's clip is its last statement's value\n";

// Closes the help of all four subcommands, so an option listed here has to hold for each of them.
// Descriptions start in column 20, as in kFrames and kRun, so that the joined blocks read as one
// table.
const char kCommon[] =
    "  -e TEXT          the script, given inline, in place of SCRIPT\n"
    "  --arg NAME=VALUE the script starts with the variable NAME: an integer if\n"
    "                   VALUE is one, else a string (repeatable)\n"
    "  --plugin LIB     load this plug-in library instead of the one beside trel\n"
    "  -h, --help       show this text\n";

// Shared by render, raw and play. The forms follow FrameRange::Parse and FrameRate::Parse: 10-19
// is ten frames, -9 is frames 0 to 9, and 29.97 becomes 30000/1001.
const char kFrames[] =
    "  --frames RANGE   A-B (inclusive, from 0), A- (A to the last), -B (0 to B)\n"
    "                   or N; default: every frame\n"
    "  --fps N[/D]      the clip's rate for the output: 25, 24000/1001, or a\n"
    "                   decimal (23.976 is 24000/1001, 29.97 30000/1001)\n";

// Left out of info's help. The default of 0 for --jobs has to agree with the one set in
// CommandLine.
const char kRun[] =
    "  --jobs N         N worker processes, each with its own copy of the clip;\n"
    "                   0 (the default): one per core\n"
    "  --quiet          no progress line\n"
    "  --no-warnings    no warnings about files that cannot be read or options\n"
    "                   that fail, and no summary of them at the end\n";

// This help does not take in kFrames, because it offers no --frames, so the --fps lines are
// repeated here and have to change together with those.
const char kInfo[] =
    "usage: trel info [--json] [--fps N[/D]] SCRIPT\n"
    "\n"
    "Prints the clip's size, rate, frames and pixel type, the ffmpeg line that\n"
    "encodes the frames of trel raw and the ffplay line that shows them.\n"
    "\n"
    "  --json           the description as one JSON object\n"
    "  --fps N[/D]      the clip's rate for the output: 25, 24000/1001, or a\n"
    "                   decimal (23.976 is 24000/1001, 29.97 30000/1001)\n";

// Ends inside the option list, without a blank line, because kFrames follows directly and
// continues it.
const char kRender[] =
    "usage: trel render [OPTIONS] -o PATTERN SCRIPT\n"
    "\n"
    "Writes frame n to the name PATTERN gives for n, printf style with one\n"
    "integer conversion (f%04d.png); the format follows the extension. A video\n"
    "extension (.mp4, .mkv, .webm, .mov, .avi, .mpg, ...) encodes every frame\n"
    "into that one file through ffmpeg.\n"
    "\n"
    "  -o, --output PATTERN  the output name\n";

// Kept apart from kRender so that the shared frame options can stand between -o and these. With
// --start-number 1 and f%04d.png, frame 0 goes to f0001.png.
const char kRenderOwn[] =
    "  -y, --overwrite  replace files that exist; without it, render refuses\n"
    "                   before it makes any frame\n"
    "  -n, --skip-existing  pictures: make only the frames whose file is not\n"
    "                   there yet, touching none that is\n"
    "  --start-number N frame n gets file number n + N (default 0)\n"
    "  --alpha drop|keep  pictures: never or always write alpha; by default a\n"
    "                   picture has alpha only when some pixel is not opaque\n"
    "  --quality N      pictures: the library's quality 1-100 for the format\n"
    "                   (PNG: tens digit the zlib level, units the filter)\n"
    "  --ffmpeg ARGS    video: ffmpeg's output arguments over the defaults\n"
    "                   (\"-c:v libx265 -crf 26\"), split into words, no shell;\n"
    "                   the default pixel format and -loglevel stay unless ARGS\n"
    "                   name their own\n";

// Lists no options itself, so it ends with the blank line that separates the description from
// kFrames.
const char kRaw[] =
    "usage: trel raw [OPTIONS] SCRIPT | PROGRAM\n"
    "\n"
    "Writes the frames to standard output: rows top to bottom, 4 bytes a pixel\n"
    "B, G, R, A, no padding (8 bytes, 16-bit little-endian samples, for an RGB64\n"
    "clip). trel info prints the ffmpeg line that reads them.\n"
    "\n";

const char kPlay[] =
    "usage: trel play [--frames RANGE] [--fps N[/D]] [--jobs N] SCRIPT\n"
    "\n"
    "Shows the clip at its rate in ffplay, which trel starts and feeds; closing\n"
    "its window ends trel.\n"
    "\n";

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a new verb left
// out here. The empty string is only for a value outside the enumerators. The result points to a
// literal and must not be freed.
const char* VerbName(CommandLine::Verb v) {
  switch (v) {
    case CommandLine::Verb::kInfo: return "info";
    case CommandLine::Verb::kRender: return "render";
    case CommandLine::Verb::kRaw: return "raw";
    case CommandLine::Verb::kPlay: return "play";
  }
  return "";
}

std::string HelpText(std::optional<CommandLine::Verb> verb) {
  if (!verb) return kOverview;
  switch (*verb) {
    // The first block is made a std::string because two character arrays cannot be joined with +.
    case CommandLine::Verb::kInfo: return std::string(kInfo) + kCommon;
    case CommandLine::Verb::kRender:
      return std::string(kRender) + kFrames + kRenderOwn + kRun + kCommon;
    case CommandLine::Verb::kRaw: return std::string(kRaw) + kFrames + kRun + kCommon;
    case CommandLine::Verb::kPlay: return std::string(kPlay) + kFrames + kRun + kCommon;
  }
  return kOverview;
}

}  // namespace trel::cli
