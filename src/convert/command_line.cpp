/*
 * Turns the program's argument list into a CommandLine of inputs, output name, flags and
 * ConversionSettings, throwing UsageError for the first bad argument. ParseCommandLine walks the
 * arguments once and hands each option's value to small parsers that check syntax and range and
 * map names to table indexes. Checks that depend on several options run after the loop, and
 * ApplyPageSizeRule runs last on the finished settings. UsageText returns the help text for the
 * same options.
 */
#include "convert/command_line.h"

#include <charconv>
#include <cmath>

#include "convert/page_setup.h"

namespace pictavo {

namespace {

// Lower-cases ASCII letters only; other bytes pass unchanged, which makes name matching
// case-insensitive for ASCII.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The whole text must be one decimal integer within low to high inclusive: a leading '-' parses,
// but '+', spaces or trailing characters fail, so "12px" is rejected; a value beyond int range
// also reports not a whole number.
int ParseIntIn(const std::string& option, const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end)
    throw UsageError(option + ": \"" + text + "\" is not a whole number");
  if (value < low || value > high)
    throw UsageError(option + ": " + text + " is outside " + std::to_string(low) + " to " +
                     std::to_string(high));
  return value;
}

// Only fixed notation parses, so "1e1" stops at 'e' and fails the end check; from_chars still
// reads "inf" and "nan", which isfinite turns away.
double ParseMargin(const std::string& option, const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
    throw UsageError(option + ": \"" + text + "\" is not a number");
  if (value < 0 || value > 10) throw UsageError(option + ": " + text + " is outside 0 to 10");
  return value;
}

// Paper names as the command line spells them, in page-size list order.
const char* const kPaperNames[] = {"a0", "a1", "a2",     "a3",    "a4",     "a5",
                                   "a6", "b5", "letter", "legal", "ledger", "tabloid"};
// The matched index is stored as s.Pos, so reordering this table changes what each option value
// selects.
const char* const kPositionNames[] = {"top-left",    "top",    "top-right",
                                      "left",        "center", "right",
                                      "bottom-left", "bottom", "bottom-right"};
constexpr int kMaxMemoryBudgetMiB = 1 << 20;  // a tebibyte
// The matched index is stored as s.Cop, so the order must not change.
const char* const kCompressionNames[] = {"none", "rle", "g4",  "g3",
                                         "jpeg", "lzw", "zip", "original"};

// Exact, case-sensitive match giving the first index or -1; callers lower-case the value first.
template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& value) {
  for (size_t i = 0; i < N; ++i)
    if (value == names[i]) return static_cast<int>(i);
  return -1;
}

// Joins the names with ", " for error messages, e.g. "none, rle, g4, ...".
template <size_t N>
std::string Choices(const char* const (&names)[N]) {
  std::string text;
  for (size_t i = 0; i < N; ++i) text += (i ? ", " : "") + std::string(names[i]);
  return text;
}

// Three forms: a listed name sets Size to its index ("A4" gives 4); "own" takes the second-to-last
// page-size entry; text with an 'x' takes the last entry and reads width and height in points from
// either side of the first 'x', e.g. "595x842". Width and Height change only in the last form.
void ParsePaper(const std::string& option, const std::string& text, ConversionSettings& s) {
  const std::string value = Lower(text);
  const int paper = IndexOf(kPaperNames, value);
  if (paper >= 0) {
    s.Size = paper;
    return;
  }
  if (value == "own") {
    s.Size = PageSizeEntryCount() - 2;
    return;
  }
  // Looked for only after the names and "own" fail; "6x" then fails in the height parse.
  const size_t x = value.find('x');
  if (x == std::string::npos)
    throw UsageError(option + ": unknown paper \"" + text + "\" (" + Choices(kPaperNames) +
                     ", own or WxH in points)");
  s.Size = PageSizeEntryCount() - 1;
  s.Width = ParseIntIn(option + " width", value.substr(0, x), 1, 10000);
  s.Height = ParseIntIn(option + " height", value.substr(x + 1), 1, 10000);
}

// Each side of the first 'x' must be 1 to 4, e.g. "2X3" gives 2 rows and 3 columns after
// lower-casing.
GridShape ParseGrid(const std::string& option, const std::string& text) {
  const std::string value = Lower(text);
  const size_t x = value.find('x');
  if (x == std::string::npos) throw UsageError(option + ": \"" + text + "\" is not RxC");
  return {ParseIntIn(option + " rows", value.substr(0, x), 1, 4),
          ParseIntIn(option + " columns", value.substr(x + 1), 1, 4)};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  ConversionSettings& s = line.Settings;
  bool landscape = false;
  bool gridGiven = false;
  bool optionsEnded = false;

  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Anything after "--", a lone "-", and any word not starting with '-' is an input, kept in the
    // order given.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      line.Inputs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string option = argument;
    std::string inlineValue;
    bool hasInlineValue = false;
    // Only long options take "=value": "--margin=1.5" splits at the first '=', while "-m=1.5" is
    // an unknown option.
    if (argument.rfind("--", 0) == 0) {
      const size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        option = argument.substr(0, equals);
        inlineValue = argument.substr(equals + 1);
        hasInlineValue = true;
      }
    }
    // Takes the inline value or else consumes the next argument, even one starting with '-', so
    // "-o -x" writes to "-x"; a value option at the end of the list throws.
    auto value = [&]() -> std::string {
      if (hasInlineValue) return inlineValue;
      if (i + 1 >= arguments.size()) throw UsageError(option + " needs a value");
      return arguments[++i];
    };
    // Flags reject an inline value such as "--quiet=yes".
    auto flag = [&] {
      if (hasInlineValue) throw UsageError(option + " takes no value");
    };

    // A repeated option overwrites the earlier value; only inputs accumulate.
    if (option == "-o" || option == "--output") {
      line.Output = value();
      // Catches an empty name, e.g. "--output=".
      if (line.Output.empty()) throw UsageError(option + " needs a file name");
    } else if (option == "-p" || option == "--paper") {
      ParsePaper(option, value(), s);
    } else if (option == "-l" || option == "--landscape") {
      flag();
      landscape = true;
    } else if (option == "-m" || option == "--margin") {
      s.Margin = ParseMargin(option, value());
    } else if (option == "-g" || option == "--grid") {
      const GridShape grid = ParseGrid(option, value());
      // The grid is kept only as a merge index; gridGiven records that the option was used, for
      // the check after the loop.
      s.Merge = MergeIndexFor(grid.Rows, grid.Columns);
      gridGiven = true;
    } else if (option == "--position") {
      const std::string text = value();
      s.Pos = IndexOf(kPositionNames, Lower(text));
      if (s.Pos < 0)
        throw UsageError(option + ": unknown position \"" + text + "\" (" +
                         Choices(kPositionNames) + ")");
    } else if (option == "-n" || option == "--page-numbers") {
      flag();
      s.PageNumber = true;
    } else if (option == "-c" || option == "--compression") {
      const std::string text = value();
      s.Cop = IndexOf(kCompressionNames, Lower(text));
      if (s.Cop < 0)
        throw UsageError(option + ": unknown compression \"" + text + "\" (" +
                         Choices(kCompressionNames) + ")");
    } else if (option == "-k" || option == "--keep") {
      // The percentage from --keep is stored in JPEGQuality.
      s.JPEGQuality = ParseIntIn(option, value(), 0, 100);
    } else if (option == "-r" || option == "--rotate") {
      const std::string text = value();
      line.Rotate = ParseIntIn(option, text, 0, 270);
      // The range check runs first, so only 0, 90, 180 and 270 get through; 45 fails here.
      if (line.Rotate % 90 != 0)
        throw UsageError(option + ": " + text + " is not 0, 90, 180 or 270");
    } else if (option == "--auto-orient") {
      flag();
      s.AutoOrient = true;
    } else if (option == "--memory-budget") {
      s.JpegMemoryBudgetMiB = ParseIntIn(option, value(), 0, kMaxMemoryBudgetMiB);
    } else if (option == "--sort") {
      // Lower-cased first, so "ASC" works; the error quotes the lowered text.
      const std::string text = Lower(value());
      if (text == "asc")
        line.Order = InputOrder::Ascending;
      else if (text == "desc")
        line.Order = InputOrder::Descending;
      else
        throw UsageError(option + ": \"" + text + "\" is not asc or desc");
    } else if (option == "--title") {
      s.Title = value();
    } else if (option == "--author") {
      s.Author = value();
    } else if (option == "--subject") {
      s.Subject = value();
    } else if (option == "--keywords") {
      s.Keywords = value();
    } else if (option == "-q" || option == "--quiet") {
      flag();
      line.Quiet = true;
    } else if (option == "-h" || option == "--help") {
      flag();
      line.Help = true;
    } else if (option == "--version") {
      flag();
      line.Version = true;
    } else {
      throw UsageError("unknown option " + option);
    }
  }

  // Help and version return before any cross-check, so "-h" alone works without inputs or output.
  if (line.Help || line.Version) return line;
  // Checked after the loop, so -l may come before or after -p.
  if (landscape && !IsPaperEntry(s.Size))
    throw UsageError("--landscape applies to paper sizes only");
  // Hor is set only once the paper check has passed.
  s.Hor = landscape;
  // Each image's own size makes one page per image.
  if (gridGiven && IsOwnSizeEntry(s.Size) && s.Merge != 0)
    throw UsageError("--grid does not apply to --paper own");
  // Inputs and output are checked last, so option errors are reported before these.
  if (line.Inputs.empty()) throw UsageError("no input images given");
  if (line.Output.empty()) throw UsageError("no output file given (-o OUTPUT.pdf)");
  // Runs on the final settings, after every option and check.
  ApplyPageSizeRule(s);
  return line;
}

// The choices listed here match kPaperNames, kPositionNames and kCompressionNames; a name added
// there needs its line here.
std::string UsageText() {
  return "Usage: pictavo-cli [options] INPUT... -o OUTPUT.pdf\n"
         "\n"
         "Turns images into one PDF. An INPUT is an image file (every frame becomes\n"
         "a page entry), a folder (its images, sorted by name, not its subfolders)\n"
         "or FILE::N for frame N (from 0) of a file.\n"
         "\n"
         "Options (defaults in brackets):\n"
         "  -o, --output FILE        the PDF to write; an existing file is replaced\n"
         "                           only when the new one is complete\n"
         "  -p, --paper SIZE         A0..A6, B5, letter, legal, ledger, tabloid,\n"
         "                           own (each image's size) or WxH in points [A4]\n"
         "  -l, --landscape          turn the paper (paper sizes only)\n"
         "  -m, --margin CM          margin in centimetres, 0 to 10 [1.0]\n"
         "  -g, --grid RxC           rows x columns of images a page, up to 4x4, not\n"
         "                           with own [1x1]\n"
         "      --position POS       top-left, top, top-right, left, center, right,\n"
         "                           bottom-left, bottom, bottom-right [center]\n"
         "  -n, --page-numbers       number the pages\n"
         "  -c, --compression C      none, rle, g4, g3, jpeg, lzw, zip, original [jpeg];\n"
         "                           rle, g4 and g3 compress black-and-white images\n"
         "                           only; zip is lossless; original embeds JPEG, fax\n"
         "                           and PNG data as they are and the rest as zip,\n"
         "                           every pixel kept\n"
         "  -k, --keep PERCENT       share of surplus pixels kept, 0 to 100 [20]\n"
         "  -r, --rotate DEG         turn every image 0, 90, 180 or 270 degrees\n"
         "                           counter-clockwise [0]\n"
         "      --auto-orient        turn photos upright by their EXIF orientation\n"
         "      --memory-budget MIB  a JPEG whose whole decode takes more is decoded\n"
         "                           at a fraction of its size, no smaller than the\n"
         "                           pixels kept of it; 0 for no limit [256]\n"
         "      --sort asc|desc      sort the entries by file name and frame\n"
         "      --title, --author, --subject, --keywords TEXT\n"
         "                           document information\n"
         "  -q, --quiet              no progress bar\n"
         "  -h, --help               this text\n"
         "      --version            the program's version\n"
         "\n"
         "Exit status:\n"
         "  0  written; every image converted (a file that ends early is\n"
         "     converted with its missing part white, and named on standard error)\n"
         "  3  written, but some images could not be read: each is named on\n"
         "     standard error with the reason, and its place is left empty\n"
         "  1  nothing written: the conversion failed or no image could be read;\n"
         "     an existing OUTPUT is left as it was\n"
         "  2  usage error\n";
}

}  // namespace pictavo
