// pictavo-cli: turns image files into one PDF without a window.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/replacing_file.h"
#include "convert/command_line.h"
#include "convert/conversion_job.h"
#include "convert/conversion_messages.h"
#include "imagelist/image_list.h"
#include "inputs.h"
#include "progress_bar.h"

namespace {

using namespace pictavo;

// Exit 3 means a PDF was written but something was left out: a folder file skipped while listing,
// or an entry the conversion could not read.
constexpr int kExitWritten = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitWrittenWithUnreadable = 3;

std::atomic<bool> g_cancel{false};
// The flag is stored from a signal handler, which needs a lock-free atomic; the build fails
// otherwise.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int) { g_cancel.store(true); }

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored on entry (a background job, nohup) stays ignored.
    struct sigaction previous {};
    // SIGTERM is taken over even when ignored on entry; SIGINT and SIGHUP are not.
    if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN &&
        signalNumber != SIGTERM)
      continue;
    sigaction(signalNumber, &action, nullptr);
  }
  // Over a file size limit a write then fails like a full disk, and the
  // half-written temporary file is removed instead of left behind.
  signal(SIGXFSZ, SIG_IGN);
}

int UsageFailure(const std::string& reason) {
  std::fprintf(stderr, "pictavo-cli: %s\nTry 'pictavo-cli --help' for more information.\n",
               reason.c_str());
  return kExitUsage;
}

int Failure(const std::string& reason) {
  std::fprintf(stderr, "pictavo-cli: %s\n", reason.c_str());
  return kExitFailed;
}

int Run(const std::vector<std::string>& arguments) {
  CommandLine line;
  try {
    line = ParseCommandLine(arguments);
  } catch (const UsageError& error) {
    return UsageFailure(error.what());
  }
  if (line.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return kExitWritten;
  }
  if (line.Version) {
    std::printf("pictavo-cli %s\n", PICTAVO_VERSION);
    return kExitWritten;
  }

  ImageList list;
  std::vector<cli::SkippedFile> skipped;
  try {
    skipped = cli::AddInputs(line.Inputs, *MakeLoaderFrameSource(), list);
  } catch (const UsageError& error) {
    return UsageFailure(error.what());
  } catch (const Error& error) {
    return Failure(error.what());
  }
  // Sorting comes before the output check and the rotation, which work on the final order.
  if (line.Order != InputOrder::AsGiven) list.Sort(line.Order == InputOrder::Ascending);
  for (const auto& item : list.Items()) {
    // Refuses before any writing starts, so an input is never replaced by the output.
    if (SameFile(item.FilePath, line.Output))
      return UsageFailure("the output file " + line.Output + " is one of the inputs");
  }
  std::vector<ImageListItem> entries = list.Items();
  // Integer division keeps the thousands and replaces the rest with the rotation: an angle of 2090
  // with Rotate 180 becomes 2180.
  for (auto& entry : entries) entry.FrameAngle = entry.FrameAngle / 1000 * 1000 + line.Rotate;

  // Installed only now, so a signal while listing still ends the process at once; from here on it
  // only sets the flag handed to the job.
  InstallSignalHandlers();
  // Drawn only when stderr is a terminal and Quiet is off, so redirected output holds no carriage
  // returns.
  cli::ProgressBar bar(stderr, !line.Quiet && isatty(STDERR_FILENO));
  ConversionJob job(std::move(entries), line.Settings, line.Output);
  job.SetProgress([&bar](int done, int total) { bar.Update(done, total); });
  job.SetCancelFlag(&g_cancel);
  const ConversionResult result = job.Run();
  // Cleared before the messages so that none of them starts on the bar's line.
  bar.Finish();
  for (const auto& file : skipped)
    std::fprintf(stderr, "pictavo-cli: could not read %s: %s\n", file.Path.c_str(),
                 file.Reason.c_str());
  for (const auto& entry : result.Unreadable)
    std::fprintf(stderr, "pictavo-cli: %s\n", DescribeUnreadable(entry).c_str());
  // Converted all the same: a warning, not a failure.
  for (const auto& entry : result.EndedEarly)
    std::fprintf(stderr, "pictavo-cli: %s\n", DescribeEndedEarly(entry).c_str());
  switch (result.Outcome()) {
    case ConversionOutcome::AllConverted:
      // Skipped folder files alone turn a full conversion into exit 3.
      return skipped.empty() ? kExitWritten : kExitWrittenWithUnreadable;
    case ConversionOutcome::WrittenWithUnreadable:
      return kExitWrittenWithUnreadable;
    case ConversionOutcome::NothingWritten:
    case ConversionOutcome::Failed:
      // Both cases fall through to the failure message and exit 1.
      break;
  }
  return Failure(DescribeFailure(result, line.Output));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // argv[0], the program name, is left out of the arguments.
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    // An exception that Run does not catch still ends with a message and exit 1.
    return Failure(error.what());
  }
}
