// Signals while pictavo-cli saves a large document: the old file survives and
// nothing else is left in its folder or in the temporary folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/convert_fixtures.h"
#include "support/test_support.h"

extern char** environ;

namespace pictavo {
namespace {

using test::PngKind;
using test::ShellQuote;
using test::TempDir;

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Starts the converter on the inputs; its stderr goes to errorsPath.
pid_t StartCli(const std::string& arguments, const std::string& tempFolder,
               const std::string& errorsPath) {
  const std::string command = "TMPDIR=" + ShellQuote(tempFolder) + " exec " +
                              ShellQuote(PICTAVO_CLI_PATH) + " " + arguments + " 2>" +
                              ShellQuote(errorsPath);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  return pid;
}

// Bytes in the nameless new file that process pid holds in folder; -1
// while it holds none with data.
int64_t NamelessFileSize(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
    if (linkError || target.rfind(folder + "/#", 0) != 0) continue;
    struct stat info;
    if (stat(entry.path().c_str(), &info) == 0 && info.st_size > 0) return info.st_size;
  }
  return -1;
}

// Waits until the save has begun; false when the process ended first.
bool WaitForTheSave(pid_t pid, const std::string& folder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (NamelessFileSize(pid, folder) > 0) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return false;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SaveSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(m_dir.File("out"));
    std::filesystem::create_directory(m_dir.File("tmp"));
    test::WritePng(m_dir.File("big.png"), 2000, 2000, PngKind::Rgb, 0x336699);
    test::WriteFileBytes(Old(), {'o', 'l', 'd'});
    // Uncompressed and every pixel kept: 12 MB an image, a long save.
    m_arguments = "-q -c none -k 100";
    for (int i = 0; i < 12; ++i) m_arguments += " " + ShellQuote(m_dir.File("big.png"));
    m_arguments += " -o " + ShellQuote(Old());
  }
  std::string Old() const { return m_dir.File("out/old.pdf"); }
  std::string OutFolder() const { return m_dir.File("out"); }
  std::string TempFolder() const { return m_dir.File("tmp"); }
  std::string Errors() const { return m_dir.File("errors.txt"); }

  void ExpectOnlyTheOldFile() const {
    EXPECT_EQ(test::ReadFileText(Old()), "old");
    EXPECT_EQ(FolderNames(OutFolder()), std::vector<std::string>{"old.pdf"});
    EXPECT_TRUE(std::filesystem::is_empty(TempFolder()));
  }

  TempDir m_dir;
  std::string m_arguments;
};

TEST_F(SaveSignals, InterruptDuringTheSaveKeepsTheOldFile) {
  const pid_t pid = StartCli(m_arguments, TempFolder(), Errors());
  ASSERT_GT(pid, 0);
  if (!WaitForTheSave(pid, OutFolder())) {
    WaitForExit(pid);
    GTEST_SKIP() << "no nameless file seen: the file system lacks them or the save was instant";
  }
  const auto asked = std::chrono::steady_clock::now();
  kill(pid, SIGINT);
  const int status = WaitForExit(pid);
  const auto took = std::chrono::steady_clock::now() - asked;
  if (status == 0) GTEST_SKIP() << "the save ended before the signal";
  EXPECT_EQ(status, 1);
  EXPECT_NE(test::ReadFileText(Errors()).find("cancelled"), std::string::npos)
      << test::ReadFileText(Errors());
  // Generous for a loaded machine: a save of this size takes seconds when
  // the signal is ignored.
  EXPECT_LT(took, std::chrono::seconds(1));
  ExpectOnlyTheOldFile();
}

TEST_F(SaveSignals, KillAtAnyMomentLeavesNothingBehind) {
  // Killed during the save, then at moments spread over the whole run.
  const int delaysMs[] = {-1, 0, 20, 80, 200, 400};
  for (int delay : delaysMs) {
    const pid_t pid = StartCli(m_arguments, TempFolder(), Errors());
    ASSERT_GT(pid, 0);
    if (delay < 0) {
      if (!WaitForTheSave(pid, OutFolder())) {
        WaitForExit(pid);
        GTEST_SKIP() << "no nameless file seen: the file system lacks them";
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    kill(pid, SIGKILL);
    const int status = WaitForExit(pid);
    const std::string text = test::ReadFileText(Old());
    if (text != "old") {
      // The new file was in place before the kill (or the run ended): it is
      // whole, and alone.
      EXPECT_EQ(text.rfind("%PDF-1.4\n", 0), 0u) << delay;
      EXPECT_EQ(text.compare(text.size() - 6, 6, "%%EOF\n"), 0) << delay;
      EXPECT_EQ(FolderNames(OutFolder()), std::vector<std::string>{"old.pdf"});
      EXPECT_TRUE(std::filesystem::is_empty(TempFolder()));
      test::WriteFileBytes(Old(), {'o', 'l', 'd'});
      continue;
    }
    EXPECT_EQ(status, 128 + SIGKILL) << delay;
    ExpectOnlyTheOldFile();
  }
}

}  // namespace
}  // namespace pictavo
