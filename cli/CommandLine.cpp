#include "cli/CommandLine.h"

#include "cli/UsageError.h"
#include "host/ScriptLexer.h"

namespace trel::cli {

namespace {

const char kUsage[] =
    "usage: trel info [--json] SCRIPT\n"
    "       trel render [--frames A-B] [--jobs N] [--quiet] [--no-warnings] [-y]\n"
    "                   [--start-number N] [--alpha drop|keep] [--quality N]\n"
    "                   [--ffmpeg ARGS] -o PATTERN SCRIPT\n"
    "       trel raw [--frames A-B] [--jobs N] [--quiet] [--no-warnings] SCRIPT\n"
    "       trel --version\n"
    "\n"
    "SCRIPT is a script file, or -e TEXT for a script given inline.\n"
    "Every command takes --arg NAME=VALUE (repeatable): the script starts with\n"
    "the variable NAME, an integer if VALUE is one, else a string.\n"
    "\n"
    "  info            print the clip's description and the ffmpeg line that\n"
    "                  reads the output of trel raw; --json: as one JSON object\n"
    "  render          write each frame as a picture; the format follows the\n"
    "                  name's extension (.png, .tif, .jpg, ...); a video\n"
    "                  extension (.mp4, .mkv, .webm, ...) encodes through ffmpeg\n"
    "  raw             write the frames to standard output: rows top to bottom,\n"
    "                  4 bytes a pixel B, G, R, A, no padding\n"
    "\n"
    "  -o PATTERN      output name, printf style with one integer conversion for\n"
    "                  the frame number (frame%04d.png); a name without one can\n"
    "                  hold a single frame only\n"
    "  --frames A-B    frames A to B, inclusive, counted from 0; N: frame N only;\n"
    "                  default: every frame\n"
    "  --jobs N        N worker processes, each with its own copy of the clip;\n"
    "                  0 (the default): one per core\n"
    "  --quiet         no progress display\n"
    "  -y, --overwrite render may replace files that exist; without it, render\n"
    "                  refuses before it makes any frame\n"
    "  --start-number N  frame n gets file number n + N (default 0)\n"
    "  --alpha drop|keep  pictures: never or always write alpha; by default a\n"
    "                  picture has alpha only when some pixel is not opaque\n"
    "  --quality N     pictures: the library's quality 1-100 for the format (PNG:\n"
    "                  tens digit the zlib level, units the filter); default:\n"
    "                  the library's\n"
    "  --ffmpeg ARGS   video: ffmpeg's output arguments in place of the defaults\n"
    "                  (\"-c:v libx265 -crf 26\"), split into words, no shell\n"
    "  --no-warnings   no warnings about files that cannot be read or options\n"
    "                  that fail, and no summary of them at the end\n"
    "  --plugin LIB    load this plug-in library instead of the one beside trel\n"
    "  --version       the version of trel and of the image library it runs on\n"
    "  -h, --help      show this text\n";

const char* VerbName(CommandLine::Verb v) {
  switch (v) {
    case CommandLine::Verb::kInfo: return "info";
    case CommandLine::Verb::kRender: return "render";
    case CommandLine::Verb::kRaw: return "raw";
  }
  return "";
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  CommandLine Run() {
    bool options_ended = false;
    for (i_ = 0; i_ < args_.size(); ++i_) {
      const std::string& a = args_[i_];
      if (!options_ended && a == "--") {
        options_ended = true;
      } else if (!options_ended && (a == "-h" || a == "--help")) {
        result_.help = true;
        return result_;
      } else if (!options_ended && a == "--version") {
        result_.version = true;
        return result_;
      } else if (!options_ended && a.size() > 1 && a[0] == '-') {
        Option(a);
      } else {
        Positional(a);
      }
    }
    Check();
    return result_;
  }

 private:
  void Option(const std::string& arg) {
    std::string name = arg;
    std::optional<std::string> attached;
    const size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      attached = arg.substr(eq + 1);
    }
    if (name == "-y") name = "--overwrite";
    if (name == "--json" || name == "--quiet" || name == "--no-warnings" || name == "--overwrite") {
      if (attached) throw UsageError(name + " takes no value");
      (name == "--json"        ? json_
       : name == "--quiet"     ? quiet_
       : name == "--overwrite" ? overwrite_
                               : result_.no_warnings) = true;
      return;
    }
    if (name == "-e") {
      Once(inline_given_, name);
      result_.inline_script = Value(name, attached);
    } else if (name == "-o" || name == "--output") {
      Once(output_given_, "-o");
      result_.output = Value(name, attached);
      if (result_.output.empty()) throw UsageError("-o needs a non-empty name");
    } else if (name == "--frames") {
      Once(frames_given_, name);
      result_.frames = FrameRange::Parse(Value(name, attached));
    } else if (name == "--jobs") {
      Once(jobs_given_, name);
      const std::string v = Value(name, attached);
      if (!Count(v, 4096, &result_.jobs))
        throw UsageError("--jobs takes a number of workers from 0 to 4096, not \"" + v + "\"");
    } else if (name == "--arg") {
      const std::string v = Value(name, attached);
      const size_t eq = v.find('=');
      const std::string var = v.substr(0, eq);
      if (eq == std::string::npos || !host::ScriptLexer::IsName(var))
        throw UsageError(
            "--arg takes NAME=VALUE with NAME a script name (letters, digits, _), not \"" + v +
            "\"");
      for (const auto& a : result_.script_args)
        if (a.first == var) throw UsageError("--arg " + var + " given twice");
      result_.script_args.emplace_back(var, v.substr(eq + 1));
    } else if (name == "--start-number") {
      Once(start_given_, name);
      const std::string v = Value(name, attached);
      if (!Count(v, 999999999, &result_.start_number, 9))
        throw UsageError("--start-number takes a number from 0 to 999999999, not \"" + v + "\"");
    } else if (name == "--alpha") {
      Once(alpha_given_, name);
      const std::string v = Value(name, attached);
      if (v == "drop")
        result_.alpha = CommandLine::Alpha::kDrop;
      else if (v == "keep")
        result_.alpha = CommandLine::Alpha::kKeep;
      else
        throw UsageError("--alpha takes drop or keep, not \"" + v + "\"");
    } else if (name == "--quality") {
      Once(quality_given_, name);
      const std::string v = Value(name, attached);
      if (!Count(v, 100, &result_.quality) || result_.quality == 0)
        throw UsageError("--quality takes a number from 1 to 100, not \"" + v + "\"");
    } else if (name == "--ffmpeg") {
      if (result_.ffmpeg) throw UsageError("--ffmpeg given twice");
      result_.ffmpeg = Value(name, attached);
    } else if (name == "--plugin") {
      Once(plugin_given_, name);
      result_.plugin = Value(name, attached);
      if (result_.plugin.empty()) throw UsageError("--plugin needs a library name");
    } else {
      throw UsageError("unknown option " + arg);
    }
  }

  std::string Value(const std::string& name, const std::optional<std::string>& attached) {
    if (attached) return *attached;
    if (i_ + 1 >= args_.size()) throw UsageError(name + " needs a value");
    return args_[++i_];
  }

  // Digits only, at most max.
  static bool Count(const std::string& s, int max, int* out, size_t digits = 4) {
    if (s.empty() || s.size() > digits) return false;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
  }

  static void Once(bool& given, const std::string& name) {
    if (given) throw UsageError(name + " given twice");
    given = true;
  }

  void Positional(const std::string& a) {
    if (!verb_given_) {
      if (a == "info")
        result_.verb = CommandLine::Verb::kInfo;
      else if (a == "render")
        result_.verb = CommandLine::Verb::kRender;
      else if (a == "raw")
        result_.verb = CommandLine::Verb::kRaw;
      else
        throw UsageError("unknown command \"" + a + "\" (info, render or raw)");
      verb_given_ = true;
    } else if (!script_given_) {
      result_.script_file = a;
      script_given_ = true;
    } else {
      throw UsageError("unexpected argument \"" + a + "\": one script only");
    }
  }

  void Check() {
    if (!verb_given_) throw UsageError("no command given");
    const CommandLine::Verb v = result_.verb;
    const std::string verb = VerbName(v);
    if (inline_given_ && script_given_) throw UsageError("give a script file or -e TEXT, not both");
    if (!inline_given_ && !script_given_) throw UsageError("no script given");
    if (json_ && v != CommandLine::Verb::kInfo)
      throw UsageError("--json belongs to trel info, not trel " + verb);
    if (quiet_ && v == CommandLine::Verb::kInfo)
      throw UsageError("--quiet belongs to trel render and trel raw, not trel info");
    const bool render = v == CommandLine::Verb::kRender;
    const struct {
      const char* name;
      bool given;
    } render_only[] = {{"--overwrite", overwrite_},
                       {"--start-number", start_given_},
                       {"--alpha", alpha_given_},
                       {"--quality", quality_given_},
                       {"--ffmpeg", result_.ffmpeg.has_value()}};
    for (const auto& o : render_only)
      if (o.given && !render)
        throw UsageError(std::string(o.name) + " belongs to trel render, not trel " + verb);
    if (jobs_given_ && v == CommandLine::Verb::kInfo)
      throw UsageError("--jobs belongs to trel render and trel raw, not trel info");
    if (frames_given_ && v == CommandLine::Verb::kInfo)
      throw UsageError("--frames belongs to trel render and trel raw, not trel info");
    if (output_given_ && v != CommandLine::Verb::kRender)
      throw UsageError("-o belongs to trel render, not trel " + verb);
    if (!output_given_ && v == CommandLine::Verb::kRender)
      throw UsageError("trel render needs -o PATTERN");
    result_.json = json_;
    result_.quiet = quiet_;
    result_.overwrite = overwrite_;
  }

  const std::vector<std::string>& args_;
  size_t i_ = 0;
  CommandLine result_;
  bool verb_given_ = false, script_given_ = false, inline_given_ = false;
  bool output_given_ = false, frames_given_ = false, plugin_given_ = false;
  bool jobs_given_ = false, start_given_ = false, alpha_given_ = false, quality_given_ = false;
  bool json_ = false, quiet_ = false, overwrite_ = false;
};

}  // namespace

CommandLine CommandLine::Parse(const std::vector<std::string>& args) { return Parser(args).Run(); }

const char* CommandLine::Usage() { return kUsage; }

}  // namespace trel::cli
