/*
 * Tests ReplacingFile, which writes new content to a temporary file and, only on Commit, puts it
 * in place of the target. If it is destroyed without a commit, the target keeps its old content.
 * FolderNames lists a folder so each test can check that no temporary is left behind. Several
 * tests run once for each Naming value. Others cover links followed to their targets, owner and
 * mode kept, errors that name the path and the system reason, and SameFile.
 */
#include "base/replacing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/error.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ReadFileText;
using test::TempDir;

// The names are sorted so comparisons with expected lists do not depend on directory iteration
// order.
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

// Loops over this array run each check once in each naming mode.
const ReplacingFile::Naming kNamings[] = {ReplacingFile::Naming::AnonymousWherePossible,
                                          ReplacingFile::Naming::HiddenName};

TEST(ReplacingFile, OldFileStaysUntilCommit) {
  for (const auto naming : kNamings) {
    TempDir dir;
    const std::string target = dir.File("out.pdf");
    test::WriteFileBytes(target, {'o', 'l', 'd'});
    chmod(target.c_str(), 0640);
    {
      ReplacingFile file(target, naming);
      WriteText(file, "new content");
      // Position counts the bytes written so far: 11 for "new content".
      EXPECT_EQ(file.Position(), 11);
      EXPECT_EQ(ReadFileText(target), "old");
      // A hidden name only where the file system cannot hold a nameless file.
      EXPECT_EQ(FolderNames(dir.Path()).size(), file.TemporaryPath().empty() ? 1u : 2u);
      if (naming == ReplacingFile::Naming::HiddenName) {
        // A named temporary must be placed in the target's own folder.
        EXPECT_EQ(std::filesystem::path(file.TemporaryPath()).parent_path(), dir.Path());
      }
      file.Commit();
    }
    // The scope has ended, so the committed file has been destroyed. The target now holds the new
    // bytes and only out.pdf remains.
    EXPECT_EQ(ReadFileText(target), "new content");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"out.pdf"});
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);  // the replaced file's mode is kept
  }
}

// Without Commit, destruction must leave the old content and no extra entry. This holds even after
// 1 MiB has been written, enough that data has left the buffer.
TEST(ReplacingFile, AbandonedFileLeavesNothingBehind) {
  for (const auto naming : kNamings) {
    TempDir dir;
    const std::string target = dir.File("out.pdf");
    test::WriteFileBytes(target, {'o', 'l', 'd'});
    {
      ReplacingFile file(target, naming);
      std::string big(1 << 20, 'x');  // larger than the buffer
      WriteText(file, big);
    }
    EXPECT_EQ(ReadFileText(target), "old");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"out.pdf"});
  }
}

// With umask 027, the new file must come out as 0640. The old umask is restored before the checks
// so later tests are unaffected.
TEST(ReplacingFile, NewFileGetsTheUmaskMode) {
  TempDir dir;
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

// Committing through a symlink rewrites the file it points to, and the link itself stays a link.
TEST(ReplacingFile, LinkKeepsPointingAtTheReplacedFile) {
  TempDir dir;
  test::WriteFileBytes(dir.File("real.pdf"), {'o'});
  std::filesystem::create_symlink(dir.File("real.pdf"), dir.File("link.pdf"));
  ReplacingFile file(dir.File("link.pdf"));
  WriteText(file, "new");
  file.Commit();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.pdf")));
  EXPECT_EQ(ReadFileText(dir.File("real.pdf")), "new");
}

// Each dangling link gets its target created. The relative link is resolved from the link's
// folder, the absolute one is used as is, and the chain is followed through relative.pdf. The
// chain row runs after the first row has created docs/new.pdf, which is why the existing comment
// calls it no longer dangling.
TEST(ReplacingFile, DanglingLinkCreatesItsTarget) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("docs"));
  std::filesystem::create_symlink("docs/new.pdf", dir.File("relative.pdf"));
  std::filesystem::create_symlink(dir.File("docs/abs.pdf"), dir.File("absolute.pdf"));
  std::filesystem::create_symlink("relative.pdf", dir.File("chain.pdf"));
  struct Case {
    std::string link;
    std::string target;
  };
  const Case cases[] = {
      {dir.File("relative.pdf"), dir.File("docs/new.pdf")},
      {dir.File("absolute.pdf"), dir.File("docs/abs.pdf")},
      {dir.File("chain.pdf"), dir.File("docs/new.pdf")},  // now no longer dangling
  };
  for (const auto& c : cases) {
    {
      ReplacingFile file(c.link);
      WriteText(file, "new " + c.link);
      file.Commit();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(c.link)) << c.link;
    EXPECT_EQ(ReadFileText(c.target), "new " + c.link);
  }
  // docs holds exactly the two created files, and the main folder holds only the links and docs,
  // so no temporary survived.
  EXPECT_EQ(FolderNames(dir.File("docs")), (std::vector<std::string>{"abs.pdf", "new.pdf"}));
  EXPECT_EQ(FolderNames(dir.Path()),
            (std::vector<std::string>{"absolute.pdf", "chain.pdf", "docs", "relative.pdf"}));
}

// Each construction must throw FileError, and its message must hold both the named path and the
// strerror text. For the loop, the named "…/loop" is a prefix of both loop1 and loop2, so either
// may be reported. For nowhere.pdf, the message names the link's target, not the link.
TEST(ReplacingFile, UncreatableDestinationsNameTheFileAndTheReason) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  test::WriteFileBytes(dir.File("plain"), {'p'});
  std::filesystem::create_symlink("loop2", dir.File("loop1"));
  std::filesystem::create_symlink("loop1", dir.File("loop2"));
  std::filesystem::create_symlink("missing/out.pdf", dir.File("nowhere.pdf"));
  struct Case {
    std::string target;
    std::string named;
    std::string reason;
  };
  const Case cases[] = {
      {dir.File("missing/out.pdf"), dir.File("missing/out.pdf"), std::strerror(ENOENT)},
      {dir.File("plain/out.pdf"), dir.File("plain/out.pdf"), std::strerror(ENOTDIR)},
      {dir.File("folder"), dir.File("folder"), std::strerror(EISDIR)},
      {dir.File("fifo"), dir.File("fifo"), std::strerror(EINVAL)},
      {dir.File("loop1"), dir.File("loop"), std::strerror(ELOOP)},
      {dir.File("nowhere.pdf"), dir.File("missing/out.pdf"), std::strerror(ENOENT)},
  };
  for (const auto& c : cases) {
    try {
      ReplacingFile file(c.target);
      ADD_FAILURE() << "no error for " << c.target;
    } catch (const FileError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.named), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
  // The failed attempts left no temporary inside the folder or beside the other entries.
  EXPECT_EQ(FolderNames(dir.File("folder")).size(), 0u);
  EXPECT_EQ(FolderNames(dir.Path()),
            (std::vector<std::string>{"fifo", "folder", "loop1", "loop2", "nowhere.pdf", "plain"}));
}

// Only root can hand the file to uid 65534 and gid 65533. The replacement must carry that owner,
// group and the full mode 02640, including the set-group-id bit.
TEST(ReplacingFile, OwnerGroupAndModeOfTheReplacedFileAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "only a privileged process may give a file away";
  TempDir dir;
  const std::string target = dir.File("theirs.pdf");
  test::WriteFileBytes(target, {'o'});
  ASSERT_EQ(chown(target.c_str(), 65534, 65533), 0);
  ASSERT_EQ(chmod(target.c_str(), 02640), 0);  // set-group-id survives the change of owner
  {
    ReplacingFile file(target);
    WriteText(file, "new");
    file.Commit();
  }
  struct stat info;
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65533u);
  EXPECT_EQ(info.st_mode & 07777, 02640u);
  EXPECT_EQ(ReadFileText(target), "new");
}

TEST(ReplacingFile, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  test::WriteFileBytes(dir.File("out.pdf"), {'o'});
  chmod(dir.File("out.pdf").c_str(), 0444);
  // The constructor itself throws for a read-only target, and the folder listing shows no
  // temporary was left.
  EXPECT_THROW(ReplacingFile{dir.File("out.pdf")}, FileError);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"out.pdf"});
}

// SameFile compares the files paths lead to: a "./" segment or a symlink to a.jpg still equals
// a.jpg, and a path to no file equals nothing.
TEST(ReplacingFile, SameFileFollowsLinksAndDotSegments) {
  TempDir dir;
  test::WriteFileBytes(dir.File("a.jpg"), {'a'});
  test::WriteFileBytes(dir.File("b.jpg"), {'b'});
  std::filesystem::create_symlink(dir.File("a.jpg"), dir.File("l.jpg"));
  EXPECT_TRUE(SameFile(dir.File("a.jpg"), dir.File("./a.jpg")));
  EXPECT_TRUE(SameFile(dir.File("l.jpg"), dir.File("a.jpg")));
  EXPECT_FALSE(SameFile(dir.File("a.jpg"), dir.File("b.jpg")));
  EXPECT_FALSE(SameFile(dir.File("a.jpg"), dir.File("none.jpg")));
}

}  // namespace
}  // namespace pictavo
