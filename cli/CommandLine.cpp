/*
 * Turns the argument list into a CommandLine or raises UsageError. Read walks the arguments once
 * from left to right, sending options to Option and other words to Positional, and ends with
 * Check, which holds the rules that span several arguments. The position i_ is shared, as Value
 * moves it on when an option's value is the next argument. The given flags record what was typed,
 * so that repeats and options of another verb can be refused.
 */
#include "cli/CommandLine.h"

#include "cli/Help.h"
#include "cli/UsageError.h"
#include "host/ScriptLexer.h"

namespace trel::cli {

namespace {

// Good for one run, since the flags and the result are never reset. It holds a reference to the
// arguments, which must stay alive until Run returns.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  CommandLine Run() {
    try {
      return Read();
    } catch (const UsageError& e) {
      // Adds the verb to the error if it was already read. An unknown option before the verb
      // therefore carries an empty one.
      throw UsageError(e.what(), result_.verb_given ? VerbName(result_.verb) : "");
    }
  }

 private:
  CommandLine Read() {
    bool options_ended = false;
    for (i_ = 0; i_ < args_.size(); ++i_) {
      const std::string& a = args_[i_];
      if (!options_ended && a == "--") {
        options_ended = true;
      } else if (!options_ended && (a == "-h" || a == "--help")) {
        // Returns without Check, so "trel render --help" works with neither script nor output. A
        // mistake further left has already raised its error.
        result_.help = true;
        return result_;
      } else if (!options_ended && a == "--version") {
        result_.version = true;
        // A lone "-" is too short to be an option and goes to Positional, as does everything after
        // "--", so a script name may begin with a dash.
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

  void Option(const std::string& arg) {
    std::string name = arg;
    std::optional<std::string> attached;
    const size_t eq = arg.find('=');
    // Only long options take an attached value, split at the first equals sign: "--arg=a=b" gives
    // the name "--arg" and the value "a=b". "-o=x" stays whole and ends as an unknown option.
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      attached = arg.substr(eq + 1);
    }
    // The short forms become long ones first, so that one branch handles both.
    if (name == "-y") name = "--overwrite";
    if (name == "-n") name = "--skip-existing";
    if (name == "--json" || name == "--quiet" || name == "--no-warnings" || name == "--overwrite" ||
        name == "--skip-existing") {
      // The conditional chain picks the variable to set, not a value. Switches may be repeated
      // without harm, unlike the options with values below.
      if (attached) throw UsageError(name + " takes no value");
      (name == "--json"            ? json_
       : name == "--quiet"         ? quiet_
       : name == "--overwrite"     ? overwrite_
       : name == "--skip-existing" ? skip_existing_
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
    } else if (name == "--fps") {
      Once(fps_given_, name);
      result_.fps = FrameRate::Parse(Value(name, attached));
    } else if (name == "--jobs") {
      Once(jobs_given_, name);
      const std::string v = Value(name, attached);
      // 0 is accepted and leaves the number of workers to the command.
      if (!Count(v, 4096, &result_.jobs))
        throw UsageError("--jobs takes a number of workers from 0 to 4096, not \"" + v + "\"");
    } else if (name == "--arg") {
      const std::string v = Value(name, attached);
      const size_t eq = v.find('=');
      // Without an equals sign this takes the whole value, and the test below refuses it.
      const std::string var = v.substr(0, eq);
      if (eq == std::string::npos || !host::ScriptLexer::IsName(var))
        throw UsageError(
            "--arg takes NAME=VALUE with NAME a script name (letters, digits, _), not \"" + v +
            "\"");
      for (const auto& a : result_.script_args)
        if (a.first == var) throw UsageError("--arg " + var + " given twice");
      // Only the first equals sign divides, so the value may be empty or hold further ones.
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
      // Count has no lower limit, so 0 is refused separately.
      if (!Count(v, 100, &result_.quality) || result_.quality == 0)
        throw UsageError("--quality takes a number from 1 to 100, not \"" + v + "\"");
    } else if (name == "--chroma") {
      Once(chroma_given_, name);
      const std::string v = Value(name, attached);
      if (v != "420" && v != "422" && v != "444")
        throw UsageError("--chroma takes 420, 422 or 444, not \"" + v + "\"");
      // Cannot fail, as the value is one of the three strings tested above.
      result_.chroma = std::stoi(v);
    } else if (name == "--ffmpeg") {
      // The optional itself tells whether the option was given, so even an empty value counts.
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

  // The next argument is taken whatever it looks like, even with a leading dash. An attached empty
  // value, as in "--frames=", is returned as an empty string and left to the caller to judge.
  std::string Value(const std::string& name, const std::optional<std::string>& attached) {
    if (attached) return *attached;
    if (i_ + 1 >= args_.size()) throw UsageError(name + " needs a value");
    return args_[++i_];
  }

  // Digits only, at most max.
  static bool Count(const std::string& s, int max, int* out, size_t digits = 4) {
    // The digit limit keeps v from overflowing: nine digits reach 999999999 at most, which fits an
    // int. Leading zeros count as digits, so "00100" is refused where four are allowed. On failure
    // the output is left unchanged.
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

  // The first word must be the verb and the second is the script; a third is an error.
  void Positional(const std::string& a) {
    if (!result_.verb_given) {
      if (a == "info")
        result_.verb = CommandLine::Verb::kInfo;
      else if (a == "render")
        result_.verb = CommandLine::Verb::kRender;
      else if (a == "raw")
        result_.verb = CommandLine::Verb::kRaw;
      else if (a == "play")
        result_.verb = CommandLine::Verb::kPlay;
      else
        throw UsageError("unknown command \"" + a + "\" (info, render, raw or play)");
      result_.verb_given = true;
    } else if (!script_given_) {
      result_.script_file = a;
      script_given_ = true;
    } else {
      throw UsageError("unexpected argument \"" + a + "\": one script only");
    }
  }

  // Runs after the whole line is read, so the order of the arguments does not matter: an option
  // may come before the verb it belongs to.
  void Check() {
    if (!result_.verb_given) throw UsageError("no command given");
    const CommandLine::Verb v = result_.verb;
    const std::string verb = VerbName(v);
    if (inline_given_ && script_given_) throw UsageError("give a script file or -e TEXT, not both");
    if (!inline_given_ && !script_given_) throw UsageError("no script given");
    if (json_ && v != CommandLine::Verb::kInfo)
      throw UsageError("--json belongs to trel info, not trel " + verb);
    if (quiet_ && v == CommandLine::Verb::kInfo)
      throw UsageError("--quiet belongs to trel render, raw and play, not trel info");
    const bool render = v == CommandLine::Verb::kRender;
    const struct {
      const char* name;
      bool given;
    } render_only[] = {{"--overwrite", overwrite_},
                       {"--skip-existing", skip_existing_},
                       {"--start-number", start_given_},
                       {"--alpha", alpha_given_},
                       {"--quality", quality_given_},
                       {"--chroma", chroma_given_},
                       {"--ffmpeg", result_.ffmpeg.has_value()}};
    // The table's order decides which option is named when several do not fit the verb.
    for (const auto& o : render_only)
      if (o.given && !render)
        throw UsageError(std::string(o.name) + " belongs to trel render, not trel " + verb);
    if (overwrite_ && skip_existing_)
      throw UsageError("give --overwrite (-y) or --skip-existing (-n), not both");
    if (jobs_given_ && v == CommandLine::Verb::kInfo)
      throw UsageError("--jobs belongs to trel render, raw and play, not trel info");
    if (frames_given_ && v == CommandLine::Verb::kInfo)
      throw UsageError("--frames belongs to trel render, raw and play, not trel info");
    if (output_given_ && v != CommandLine::Verb::kRender)
      throw UsageError("-o belongs to trel render, not trel " + verb);
    if (!output_given_ && v == CommandLine::Verb::kRender)
      throw UsageError("trel render needs -o PATTERN");
    // The switches reach the result only here, once they are known to suit the verb. --no-warnings
    // was stored directly, as no rule above limits it.
    result_.json = json_;
    result_.quiet = quiet_;
    result_.overwrite = overwrite_;
    result_.skip_existing = skip_existing_;
  }

  const std::vector<std::string>& args_;
  size_t i_ = 0;
  CommandLine result_;
  bool script_given_ = false, inline_given_ = false;
  bool output_given_ = false, frames_given_ = false, plugin_given_ = false;
  bool jobs_given_ = false, start_given_ = false, alpha_given_ = false, quality_given_ = false;
  bool chroma_given_ = false;
  bool fps_given_ = false;
  bool json_ = false, quiet_ = false, overwrite_ = false, skip_existing_ = false;
};

}  // namespace

CommandLine CommandLine::Parse(const std::vector<std::string>& args) { return Parser(args).Run(); }

}  // namespace trel::cli
