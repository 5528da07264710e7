/*
 * Provides shared helpers for tests. TempDir gives a self-removing scratch folder, and RunCommand
 * runs shell lines through popen. ToolAvailable combines RunCommand with ShellQuote. The file
 * functions read and write whole files as bytes or text and throw on failure.
 */
#include "support/test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pictavo::test {

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, which is why it is given the string's writable
  // buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "pictavo-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(m_path, ignored);
}

CommandResult RunCommand(const std::string& commandLine) {
  CommandResult result;
  // Appending 2>&1 merges stderr into output. If popen fails, exitCode stays -1 and output stays
  // empty.
  FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  // A command ended by a signal reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool ToolAvailable(const std::string& name) {
  // command -v exits with 0 only when the name resolves, and its printed path is discarded.
  return RunCommand("command -v " + ShellQuote(name) + " >/dev/null").exitCode == 0;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // An embedded quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // istreambuf_iterator copies every byte unformatted, whitespace included.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that failed to open also leaves the stream failed, so this check covers both cases.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileText(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string DataPath(const std::string& name) { return std::string(PICTAVO_TEST_DATA_DIR) + "/" + name; }

}  // namespace pictavo::test
