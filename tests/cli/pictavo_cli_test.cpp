/*
 * Runs the built pictavo-cli through a shell with test::RunCommand and checks its exit status, its
 * output text, and the PDF it writes, read back with ReadPdfLayout. The inputs are generated
 * fixtures (PNG, multi-page TIFF, GIF, JPEG) plus files cut short or hand-assembled. The exit
 * statuses under test are 0 written, 3 written despite unreadable inputs, 1 nothing written, and 2
 * usage error. On failure, the existing output must keep its bytes and its folder must hold no
 * stray file.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/convert_fixtures.h"
#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::CommandResult;
using test::PngKind;
using test::ShellQuote;
using test::TempDir;

// Only the binary path is quoted here. Callers quote each path in `arguments` themselves with
// ShellQuote.
CommandResult Cli(const std::string& arguments) {
  return test::RunCommand(ShellQuote(PICTAVO_CLI_PATH) + " " + arguments);
}

// Returns the width of each placed image in page order, which shows which inputs landed where. The
// at() lookup throws if a page names an image the layout lacks.
std::vector<int> ImageWidths(const std::string& pdf) {
  const test::PdfLayout layout = test::ReadPdfLayout(pdf);
  std::vector<int> widths;
  for (const auto& page : layout.Pages)
    for (const auto& image : page.Images) widths.push_back(layout.Images.at(image.Name).Width);
  return widths;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Appends a PNG chunk: the big-endian data length, the 4-byte type, the data, and a CRC-32 over
// the type and data.
void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  auto put32 = [&png](uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<uint8_t>(value >> shift));
  };
  put32(static_cast<uint32_t>(data.size()));
  // start marks where the type begins, so the CRC leaves out the length field.
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A valid PNG header announcing width x height over a few bytes of data.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height) {
  // The eight-byte PNG signature.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  // Width and height are written big-endian, as the header chunk requires.
  for (uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8)
      header.push_back(static_cast<uint8_t>(value >> shift));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  AppendChunk(png, "IEND", {});
  return png;
}

TEST(PictavoCli, HelpAndVersion) {
  const CommandResult help = Cli("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("Usage: pictavo-cli"), std::string::npos);
  // Scripts read the exit statuses from here.
  for (const char* status :
       {"\n  0  written", "\n  3  written, but", "\n  1  nothing written", "\n  2  usage error"})
    EXPECT_NE(help.output.find(status), std::string::npos) << status;
  const CommandResult version = Cli("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_NE(version.output.find(PICTAVO_VERSION), std::string::npos);
}

TEST(PictavoCli, UsageErrorsExitTwoWithAHint) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 10, 10, PngKind::Rgb, 0);
  const std::string in = ShellQuote(dir.File("a.png"));
  const std::string out = "-o " + ShellQuote(dir.File("out.pdf"));
  // Every row must be refused with status 2 and a hint naming --help. The first row lacks -o, and
  // the last gives a frame suffix that is not a number.
  const std::string cases[] = {
      in,
      in + " " + out + " -m 10.5",
      in + " " + out + " -k 101",
      in + " " + out + " -g 5x5",
      in + " " + out + " --frobnicate",
      in + " " + out + " -r 45",
      ShellQuote(dir.File("a.png") + "::x") + " " + out,
  };
  for (const auto& arguments : cases) {
    const CommandResult result = Cli(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments;
    EXPECT_NE(result.output.find("--help"), std::string::npos) << result.output;
  }
  // None of the refused runs created out.pdf, although most of them named it.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf")));
}

TEST(PictavoCli, InputsFilesFoldersAndFrames) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  std::filesystem::create_directory(dir.File("folder/sub"));
  test::WritePng(dir.File("folder/B.png"), 30, 10, PngKind::Rgb, 0);
  test::WritePng(dir.File("folder/a.png"), 20, 10, PngKind::Rgb, 0);
  test::WritePng(dir.File("folder/sub/c.png"), 99, 10, PngKind::Rgb, 0);
  test::WriteFileBytes(dir.File("folder/notes.txt"), {'x'});
  test::WriteTiffPages(dir.File("scan.tif"), {{40, 10}, {50, 10}, {60, 10}});
  test::WritePng(dir.File("z.png"), 10, 10, PngKind::Rgb, 0);
  const std::string out = dir.File("out.pdf");
  struct Case {
    std::string arguments;
    std::vector<int> widths;
  };
  const Case cases[] = {
      {ShellQuote(dir.File("z.png")) + " " + ShellQuote(dir.File("folder")), {10, 20, 30}},
      {ShellQuote(dir.File("scan.tif")), {40, 50, 60}},
      {ShellQuote(dir.File("scan.tif::2")) + " " + ShellQuote(dir.File("scan.tif::0")), {60, 40}},
      {"--sort asc " + ShellQuote(dir.File("z.png")) + " " + ShellQuote(dir.File("scan.tif::1")) +
           " " + ShellQuote(dir.File("folder")),
       {20, 30, 50, 10}},
      {"--sort desc " + ShellQuote(dir.File("folder")), {10 * 3, 20}},
  };
  for (const auto& c : cases) {
    const CommandResult result = Cli("-q -c none " + c.arguments + " -o " + ShellQuote(out));
    ASSERT_EQ(result.exitCode, 0) << c.arguments << "\n" << result.output;
    EXPECT_EQ(result.output, "");  // no progress bar when stderr is not a terminal
    EXPECT_EQ(ImageWidths(out), c.widths) << c.arguments;
  }
}

// The rows expect 595x842 by default. "-p letter -l" gives 792x612, and -n puts one text on the
// page. An explicit 400x300 gives that size. "-p own -r 90" takes the 300x200 image's size, turned
// to 200x300.
TEST(PictavoCli, PageOptionsReachThePdf) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 300, 200, PngKind::Rgb, 0x808080);
  const std::string out = dir.File("out.pdf");
  struct Case {
    std::string options;
    int width, height;
    size_t texts;
  };
  const Case cases[] = {
      {"", 595, 842, 0},
      {"-p letter -l -n", 792, 612, 1},
      {"--paper=400x300 -m 0", 400, 300, 0},
      {"-p own -r 90", 200, 300, 0},
  };
  for (const auto& c : cases) {
    const CommandResult result =
        Cli(c.options + " " + ShellQuote(dir.File("a.png")) + " -o " + ShellQuote(out));
    ASSERT_EQ(result.exitCode, 0) << c.options << "\n" << result.output;
    const test::PdfLayout layout = test::ReadPdfLayout(out);
    ASSERT_EQ(layout.Pages.size(), 1u);
    EXPECT_EQ(layout.Pages[0].Width, c.width) << c.options;
    EXPECT_EQ(layout.Pages[0].Height, c.height) << c.options;
    EXPECT_EQ(layout.Pages[0].Texts.size(), c.texts) << c.options;
  }
}

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// Each failing command must exit 1 with exactly one output line holding its message. old.pdf must
// keep its 100 bytes, and out must hold nothing else.
TEST(PictavoCli, FailuresExitOneAndKeepTheOldFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("out"));
  test::WritePng(dir.File("a.png"), 300, 300, PngKind::Rgb, 0x336699);
  // Many one-pixel images: little image data, much document structure.
  test::WritePng(dir.File("dot.png"), 1, 1, PngKind::Rgb, 0x336699);
  const std::string old = dir.File("out/old.pdf");
  test::WriteFileBytes(old, std::vector<uint8_t>(100, 'o'));
  const std::vector<uint8_t> before = test::ReadFileBytes(old);
  const std::string in = ShellQuote(dir.File("a.png"));
  struct Case {
    std::string command;
    std::string message;
  };
  // In the size-limit rows, trap '' XFSZ ignores the signal, so an oversized write fails with an
  // error the converter can report instead of killing it.
  const Case cases[] = {
      {ShellQuote(PICTAVO_CLI_PATH) + " " + ShellQuote(dir.File("none.png")) + " -o " +
           ShellQuote(old),
       "no such file"},
      {ShellQuote(PICTAVO_CLI_PATH) + " " + ShellQuote(dir.File("a.png::3")) + " -o " +
           ShellQuote(old),
       "no frame 3"},
      {ShellQuote(PICTAVO_CLI_PATH) + " -m 10 " + in + " -o " + ShellQuote(old), "margins"},
      {ShellQuote(PICTAVO_CLI_PATH) + " " + in + " -o " + ShellQuote(dir.File("a.png/x.pdf")),
       "cannot write"},
      {ShellQuote(PICTAVO_CLI_PATH) + " " + ShellQuote(dir.File("out")) + " -o " + ShellQuote(old),
       "no images"},
      // A full disk, played by a file size limit: first of 16 KiB, while an
      // image is stored, then of 70 KiB, which the scratch file of 200
      // one-pixel images stays under but the document itself does not.
      {"sh -c " + ShellQuote("trap '' XFSZ; ulimit -f 32; exec " + ShellQuote(PICTAVO_CLI_PATH) +
                             " -c none " + in + " -o " + ShellQuote(old)),
       "Cannot write temporary file"},
      {"sh -c " + ShellQuote("trap '' XFSZ; ulimit -f 140; exec " + ShellQuote(PICTAVO_CLI_PATH) +
                             " -c none" + Repeat(" " + ShellQuote(dir.File("dot.png")), 200) +
                             " -o " + ShellQuote(old)),
       "Cannot write file"},
  };
  for (const auto& c : cases) {
    const CommandResult result = test::RunCommand(c.command);
    EXPECT_EQ(result.exitCode, 1) << c.command << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // Exactly one newline means the error is the only thing printed.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    EXPECT_EQ(test::ReadFileBytes(old), before);
    EXPECT_EQ(FolderNames(dir.File("out")), std::vector<std::string>{"old.pdf"});
  }
}

// A file that ends early still counts as read and gives status 0, with a warning line. Any
// unreadable input gives 3 while a PDF is still written, and only when nothing can be read is the
// status 1 with old.pdf kept. The page count equals the input count even when some inputs were
// unreadable.
TEST(PictavoCli, ExitStatusTellsWhetherEveryImageWasRead) {
  TempDir dir;
  test::WritePng(dir.File("good.png"), 40, 30, PngKind::Rgb, 0x336699);
  test::WriteFileBytes(dir.File("zero.jpg"), {});
  // Cut before its first row: nothing to show.
  std::vector<uint8_t> truncated = test::ReadFileBytes(dir.File("good.png"));
  truncated.resize(truncated.size() / 2);
  test::WriteFileBytes(dir.File("truncated.png"), truncated);
  // Cut two thirds in: the rows it holds make a page, with a warning.
  test::PngOptions busy;
  busy.width = 300;
  busy.height = 200;
  busy.colorType = 2;
  busy.sample = [](int x, int y, int c) {
    return static_cast<uint16_t>(
        (((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u + c)) * 2654435761u) >> 24);
  };
  std::vector<uint8_t> endsEarly = test::MakePng(busy);
  // Keeping two thirds of the bytes leaves some rows readable, as the comment above says.
  endsEarly.resize(endsEarly.size() * 2 / 3);
  test::WriteFileBytes(dir.File("ends-early.png"), endsEarly);
  const std::string endedEarly =
      dir.File("ends-early.png") + ": the file ends early; the missing part is left white";
  // 30000 x 20000 is over the loader's pixel limit.
  test::WriteFileBytes(dir.File("bomb.png"), PngHeaderOnly(30000, 20000));
  const std::string old = dir.File("old.pdf");
  struct Case {
    std::vector<std::string> inputs;
    int status;
    std::vector<std::string> named;  // each on a line of its own on stderr
  };
  const Case cases[] = {
      {{"good.png", "good.png"}, 0, {}},
      {{"ends-early.png", "good.png"}, 0, {endedEarly}},
      {{"ends-early.png", "zero.jpg"},
       3,
       {"could not read " + dir.File("zero.jpg") + ": damaged file", endedEarly}},
      {{"good.png", "zero.jpg"}, 3, {"could not read " + dir.File("zero.jpg") + ": damaged file"}},
      {{"truncated.png", "good.png"},
       3,
       {"could not read " + dir.File("truncated.png") + ": damaged file"}},
      {{"good.png", "bomb.png"},
       3,
       {"could not read " + dir.File("bomb.png") + ": image too large"}},
      {{"zero.jpg", "good.png", "truncated.png"},
       3,
       {"could not read " + dir.File("zero.jpg"), "could not read " + dir.File("truncated.png")}},
      {{"zero.jpg", "truncated.png", "bomb.png"},
       1,
       {"could not read " + dir.File("zero.jpg"), "could not read " + dir.File("truncated.png"),
        "could not read " + dir.File("bomb.png"), "none of the images could be read"}},
  };
  for (const auto& c : cases) {
    // old.pdf is reset before each row, so the status 1 row can check that "old" survived.
    test::WriteFileBytes(old, {'o', 'l', 'd'});
    std::string arguments = "-q";
    for (const auto& input : c.inputs) arguments += " " + ShellQuote(dir.File(input));
    const CommandResult result = Cli(arguments + " -o " + ShellQuote(old));
    EXPECT_EQ(result.exitCode, c.status) << arguments << "\n" << result.output;
    for (const auto& text : c.named)
      EXPECT_NE(result.output.find("pictavo-cli: " + text), std::string::npos) << result.output;
    // The newline count must equal the number of named messages, so nothing else is printed.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'),
              static_cast<long>(c.named.size()))
        << result.output;
    if (c.status == 1) {
      EXPECT_EQ(test::ReadFileText(old), "old");
    } else {
      EXPECT_EQ(test::ReadFileText(old).rfind("%PDF-1.4", 0), 0u);
      EXPECT_EQ(test::ReadPdfLayout(old).Pages.size(), c.inputs.size());
    }
  }
  EXPECT_EQ(FolderNames(dir.Path()),
            (std::vector<std::string>{"bomb.png", "ends-early.png", "good.png", "old.pdf",
                                      "truncated.png", "zero.jpg"}));
}

// A frame of a file of several that stops short is named with its frame;
// every frame keeps its page and the run counts as a success.
TEST(PictavoCli, FrameThatEndsEarlyIsNamedAndKeepsItsPage) {
  // A 200x150 GIF of three frames with a 256-colour palette, with its last 2000 bytes cut off.
  // Only one frame is reported as ending early, the run exits 0, and all three pages are written.
  TempDir dir;
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), 40});
  test::GifFrame frame;
  frame.width = 200;
  frame.height = 150;
  frame.index = [](int x, int y) {
    return static_cast<uint8_t>(
        ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) * 2654435761u >> 24);
  };
  std::vector<uint8_t> gif = test::MakeGif(200, 150, palette, {frame, frame, frame});
  gif.resize(gif.size() - 2000);
  test::WriteFileBytes(dir.File("anim.gif"), gif);
  const std::string output = dir.File("out.pdf");
  const CommandResult result =
      Cli("-q " + ShellQuote(dir.File("anim.gif")) + " -o " + ShellQuote(output));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "pictavo-cli: " + dir.File("anim.gif") +
                               " (frame 2): the file ends early; the missing part is left white\n");
  EXPECT_EQ(test::ReadPdfLayout(output).Pages.size(), 3u);
}

// scans holds a good a.png, a junk b.png, a dangling c.png, and a folder d.png. b and c are named
// (c with the ENOENT text), the folder is passed over without a word, and status 3 is expected.
TEST(PictavoCli, UnreadableFolderFilesAreNamed) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("scans"));
  test::WritePng(dir.File("scans/a.png"), 10, 10, PngKind::Rgb, 0);
  test::WriteFileBytes(dir.File("scans/b.png"), {'n', 'o', 't'});
  std::filesystem::create_symlink("gone.png", dir.File("scans/c.png"));
  std::filesystem::create_directory(dir.File("scans/d.png"));  // a folder, not an entry
  const std::string out = " -o " + ShellQuote(dir.File("out.pdf"));
  const CommandResult some = Cli("-q " + ShellQuote(dir.File("scans")) + out);
  EXPECT_EQ(some.exitCode, 3) << some.output;
  for (const std::string& named :
       {"could not read " + dir.File("scans/b.png") + ": ",
        "could not read " + dir.File("scans/c.png") + ": " + std::strerror(ENOENT)}) {
    EXPECT_NE(some.output.find("pictavo-cli: " + named), std::string::npos) << some.output;
  }
  EXPECT_EQ(some.output.find("d.png"), std::string::npos) << some.output;
  // Its place is kept, empty, as for a file that vanished.
  EXPECT_EQ(test::ReadPdfLayout(dir.File("out.pdf")).Pages.size(), 2u);

  // With a.png and c.png removed, only the junk b.png and the folder remain, so nothing is
  // readable and the status is 1.
  std::filesystem::remove(dir.File("scans/a.png"));
  std::filesystem::remove(dir.File("scans/c.png"));
  const CommandResult none = Cli("-q " + ShellQuote(dir.File("scans")) + out);
  EXPECT_EQ(none.exitCode, 1) << none.output;
  EXPECT_NE(none.output.find("could not read " + dir.File("scans/b.png")), std::string::npos);
  EXPECT_NE(none.output.find("none of the images could be read"), std::string::npos) << none.output;
}

// 3000 inputs under a limit of 256 descriptors show the converter does not hold one open
// descriptor per input. "/Count 3000" checks that every page is in the page tree.
TEST(PictavoCli, ThousandsOfImagesUnderALowDescriptorLimit) {
  TempDir dir;
  test::WritePng(dir.File("dot.png"), 3, 3, PngKind::Rgb, 0x102030);
  const CommandResult result = test::RunCommand(
      "sh -c " + ShellQuote("ulimit -n 256 && exec " + ShellQuote(PICTAVO_CLI_PATH) +
                            " -q -c none" + Repeat(" " + ShellQuote(dir.File("dot.png")), 3000) +
                            " -o " + ShellQuote(dir.File("out.pdf"))));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const std::string pdf = test::ReadFileText(dir.File("out.pdf"));
  EXPECT_NE(pdf.find("/Count 3000\n"), std::string::npos);
}

// A dangling output link gets its target docs/book.pdf created, stays a link, and no file appears
// beside it.
TEST(PictavoCli, DanglingLinkAsOutputCreatesItsTarget) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 10, 10, PngKind::Rgb, 0);
  std::filesystem::create_directory(dir.File("docs"));
  std::filesystem::create_symlink("docs/book.pdf", dir.File("link.pdf"));
  const CommandResult result =
      Cli("-q " + ShellQuote(dir.File("a.png")) + " -o " + ShellQuote(dir.File("link.pdf")));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.pdf")));
  EXPECT_EQ(test::ReadPdfLayout(dir.File("docs/book.pdf")).Pages.size(), 1u);
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"a.png", "docs", "link.pdf"}));
}

// A folder that takes no new file, while the object lives.
class LockedFolder {
 public:
  explicit LockedFolder(std::string path) : m_path(std::move(path)) {
    std::filesystem::create_directory(m_path);
    // Root ignores directory write permission, so the immutable attribute is used instead.
    const std::string lock = geteuid() == 0 ? "chattr +i " : "chmod 555 ";
    // The folder counts as locked only when the lock command succeeded and a probe file then
    // cannot be created, so the test can drop its case where neither works.
    m_locked = test::RunCommand(lock + ShellQuote(m_path)).exitCode == 0 &&
               test::RunCommand("touch " + ShellQuote(m_path + "/probe")).exitCode != 0;
  }
  ~LockedFolder() {
    // Both kinds of lock are undone whichever one was set, so remove_all can delete the folder.
    test::RunCommand("chattr -i " + ShellQuote(m_path) + "; chmod 755 " + ShellQuote(m_path));
    std::filesystem::remove_all(m_path);
  }
  bool Locked() const { return m_locked; }

 private:
  std::string m_path;
  bool m_locked = false;
};

// Each failure must exit 1, name the path concerned with the system's reason, and never blame
// old.pdf, whose content stays "old".
TEST(PictavoCli, FailuresNameTheFileConcernedAndTheReason) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 10, 10, PngKind::Rgb, 0);
  test::WriteFileBytes(dir.File("old.pdf"), {'o', 'l', 'd'});
  const std::string in = ShellQuote(dir.File("a.png"));
  struct Case {
    std::string command;
    std::vector<std::string> named;
  };
  std::vector<Case> cases = {
      {ShellQuote(PICTAVO_CLI_PATH) + " " + in + " -o " + ShellQuote(dir.File("none/out.pdf")),
       {dir.File("none/out.pdf"), std::strerror(ENOENT)}},
      {ShellQuote(PICTAVO_CLI_PATH) + " " + in + " -o " + ShellQuote(dir.Path()),
       {dir.Path(), std::strerror(EISDIR)}},
  };
  // Outside the test's folder, which must end with only its two files.
  TempDir other;
  const std::string lockedPath = other.File("locked");
  LockedFolder locked(lockedPath);
  // The temporary-folder row is added only when the folder really locked. Root is refused with
  // EPERM by the immutable folder, and other users with EACCES.
  if (locked.Locked()) {
    // An unusable temporary folder is named as such, not as the output.
    cases.push_back({"TMPDIR=" + ShellQuote(lockedPath) + " " + ShellQuote(PICTAVO_CLI_PATH) + " " +
                         in + " -o " + ShellQuote(dir.File("old.pdf")),
                     {"Unable to create " + lockedPath + "/~pvtemp-",
                      std::strerror(geteuid() == 0 ? EPERM : EACCES)}});
  }
  for (const auto& c : cases) {
    const CommandResult result = test::RunCommand(c.command);
    EXPECT_EQ(result.exitCode, 1) << c.command;
    for (const auto& text : c.named)
      EXPECT_NE(result.output.find(text), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("cannot write " + dir.File("old.pdf")), std::string::npos)
        << result.output;
    EXPECT_EQ(test::ReadFileText(dir.File("old.pdf")), "old");
  }
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"a.png", "old.pdf"}));
}

// Sixty 2000x2000 JPEGs keep the run busy while the shell sends SIGTERM after 0.5 s. If the run
// already finished, the test is skipped. Otherwise it must exit 1, say "cancelled", keep old.pdf,
// and leave nothing beside it.
TEST(PictavoCli, StopSignalCancelsAndKeepsTheOldFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("out"));
  test::WriteJpeg(dir.File("big.jpg"), 2000, 2000);
  const std::string old = dir.File("out/old.pdf");
  test::WriteFileBytes(old, {'o', 'l', 'd'});
  const std::string command = ShellQuote(PICTAVO_CLI_PATH) +
                              Repeat(" " + ShellQuote(dir.File("big.jpg")), 60) + " -o " +
                              ShellQuote(old);
  const CommandResult result = test::RunCommand(
      "sh -c " + ShellQuote(command + " & pid=$!; sleep 0.5; kill -TERM $pid; wait $pid"));
  if (result.exitCode == 0) GTEST_SKIP() << "finished before the signal";
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("cancelled"), std::string::npos) << result.output;
  EXPECT_EQ(test::ReadFileText(old), "old");
  EXPECT_EQ(FolderNames(dir.File("out")), std::vector<std::string>{"old.pdf"});
}

TEST(PictavoCli, OutputNamingAnInputIsRefused) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 10, 10, PngKind::Rgb, 0);
  const std::vector<uint8_t> before = test::ReadFileBytes(dir.File("a.png"));
  // The "./" segment makes the output path differ as text from the input while naming the same
  // file. The refusal (status 2) therefore rests on comparing files, not strings, and a.png keeps
  // its bytes.
  const CommandResult result =
      Cli(ShellQuote(dir.File("a.png")) + " -o " + ShellQuote(dir.Path() + "/./a.png"));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.output.find("one of the inputs"), std::string::npos) << result.output;
  EXPECT_EQ(test::ReadFileBytes(dir.File("a.png")), before);
}

}  // namespace
}  // namespace pictavo
