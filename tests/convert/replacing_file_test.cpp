/*
 * Tests ReplacingFile, which writes into a second file beside the target and puts it in the
 * target's place only on Commit, and also SameFile. The checks cover several points. The old
 * contents stay until commit. An uncommitted file leaves nothing behind. The mode follows the
 * replaced file, or the umask for a new one. Writing through a symlink replaces the linked file.
 * Destinations that cannot be created, or a read-only file, throw FileError without leaving stray
 * files.
 */
#include "convert/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/error.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ReadFileText;
using test::TempDir;

// Returns a folder's entry names, sorted so that whole listings can be compared and any leftover
// side file shows up.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteText(ReplacingFile& file, const std::string& text) {
  file.Write(text.data(), text.size());
}

TEST(ReplacingFile, OldFileStaysUntilCommit) {
  TempDir dir;
  const std::string target = dir.File("out.pdf");
  test::WriteFileBytes(target, {'o', 'l', 'd'});
  chmod(target.c_str(), 0640);
  {
    ReplacingFile file(target);
    WriteText(file, "new content");
    // Position counts the bytes written so far: 11 for "new content".
    EXPECT_EQ(file.Position(), 11);
    EXPECT_EQ(ReadFileText(target), "old");
    // While writing, a second file sits beside the target.
    EXPECT_EQ(FolderNames(dir.Path()).size(), 2u);
    file.Commit();
  }
  EXPECT_EQ(ReadFileText(target), "new content");
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"out.pdf"});
  struct stat info;
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);  // the replaced file's mode is kept
}

TEST(ReplacingFile, AbandonedFileLeavesNothingBehind) {
  TempDir dir;
  const std::string target = dir.File("out.pdf");
  test::WriteFileBytes(target, {'o', 'l', 'd'});
  {
    ReplacingFile file(target);
    std::string big(1 << 20, 'x');  // larger than the buffer
    // Leaving the scope without Commit discards the side file, even one that has already received
    // more than a buffer's worth.
    WriteText(file, big);
  }
  EXPECT_EQ(ReadFileText(target), "old");
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"out.pdf"});
}

TEST(ReplacingFile, NewFileGetsTheUmaskMode) {
  TempDir dir;
  // umask 027 clears group write and every bit for others; it is restored afterwards so that later
  // tests are unaffected.
  const mode_t old = umask(027);
  {
    ReplacingFile file(dir.File("new.pdf"));
    WriteText(file, "x");
    file.Commit();
  }
  umask(old);
  struct stat info;
  ASSERT_EQ(stat(dir.File("new.pdf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(ReplacingFile, LinkKeepsPointingAtTheReplacedFile) {
  TempDir dir;
  test::WriteFileBytes(dir.File("real.pdf"), {'o'});
  std::filesystem::create_symlink(dir.File("real.pdf"), dir.File("link.pdf"));
  // Replacing through the link writes the linked file and leaves the link itself in place.
  ReplacingFile file(dir.File("link.pdf"));
  WriteText(file, "new");
  file.Commit();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.pdf")));
  EXPECT_EQ(ReadFileText(dir.File("real.pdf")), "new");
}

TEST(ReplacingFile, UncreatableDestinationsThrow) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  for (const std::string& target :
       {dir.File("missing/out.pdf"), dir.File("folder"), dir.File("fifo")}) {
    // The braces make a temporary whose constructor must throw for a missing parent folder, a
    // directory and a FIFO alike.
    EXPECT_THROW(ReplacingFile{target}, FileError) << target;
  }
  EXPECT_EQ(FolderNames(dir.File("folder")).size(), 0u);
  // None of the refused targets leaves a side file, either inside the folder or beside it.
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"fifo", "folder"}));
}

TEST(ReplacingFile, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  test::WriteFileBytes(dir.File("out.pdf"), {'o'});
  chmod(dir.File("out.pdf").c_str(), 0444);
  // A read-only target is refused before any side file is left behind.
  EXPECT_THROW(ReplacingFile{dir.File("out.pdf")}, FileError);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"out.pdf"});
}

TEST(ReplacingFile, SameFileFollowsLinksAndDotSegments) {
  TempDir dir;
  test::WriteFileBytes(dir.File("a.jpg"), {'a'});
  test::WriteFileBytes(dir.File("b.jpg"), {'b'});
  std::filesystem::create_symlink(dir.File("a.jpg"), dir.File("l.jpg"));
  // Paths are compared as files rather than strings, and a missing file never matches.
  EXPECT_TRUE(SameFile(dir.File("a.jpg"), dir.File("./a.jpg")));
  EXPECT_TRUE(SameFile(dir.File("l.jpg"), dir.File("a.jpg")));
  EXPECT_FALSE(SameFile(dir.File("a.jpg"), dir.File("b.jpg")));
  EXPECT_FALSE(SameFile(dir.File("a.jpg"), dir.File("none.jpg")));
}

}  // namespace
}  // namespace pictavo
