#include "imaging/readers/isolated_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/file_descriptor.h"

namespace pictavo::formats {
namespace {

using Clock = std::chrono::steady_clock;

// Reads exactly size bytes before the deadline.
bool ReadAll(int fd, void* data, size_t size, Clock::time_point deadline) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void RunChild(const std::function<bool(std::vector<uint8_t>&)>& work, int out) {
  // Die quietly on a failed assertion or a fault, whatever handlers the
  // parent had installed, and keep the libraries' printing to ourselves.
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(sig, SIG_DFL);
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) {
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
  }
  std::vector<uint8_t> reply;
  const uint8_t ok = work(reply) ? 1 : 0;
  const uint64_t size = reply.size();
  const bool sent = WriteAllToDescriptor(out, &ok, sizeof ok) == 0 &&
                    WriteAllToDescriptor(out, &size, sizeof size) == 0 &&
                    WriteAllToDescriptor(out, reply.data(), reply.size()) == 0;
  _exit(sent ? 0 : 1);
}

}  // namespace

std::optional<std::vector<uint8_t>> RunIsolated(
    const std::function<bool(std::vector<uint8_t>& reply)>& work, int seconds,
    size_t maxReplyBytes) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  FileDescriptor in(fds[0]), out(fds[1]);
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(in.Get());
    RunChild(work, out.Get());
  }
  out = FileDescriptor();
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  uint8_t ok = 0;
  uint64_t size = 0;
  std::vector<uint8_t> reply;
  bool received = ReadAll(in.Get(), &ok, sizeof ok, deadline) && ok == 1 &&
                  ReadAll(in.Get(), &size, sizeof size, deadline) && size <= maxReplyBytes;
  if (received) {
    reply.resize(static_cast<size_t>(size));
    received = ReadAll(in.Get(), reply.data(), reply.size(), deadline);
  }
  in = FileDescriptor();
  if (!received) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return reply;
}

}  // namespace pictavo::formats
