// pictavo-cli: turns image files into one PDF without a window.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "convert/command_line.h"
#include "convert/conversion_job.h"
#include "convert/replacing_file.h"
#include "imagelist/image_list.h"
#include "inputs.h"
#include "progress_bar.h"

namespace {

using namespace pictavo;

constexpr int kExitWritten = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::atomic<bool> g_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int) { g_cancel.store(true); }

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored on entry (a background job, nohup) stays ignored.
    struct sigaction previous {};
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

std::string Reason(const ConversionResult& result, const std::string& output) {
  switch (result.Failure) {
    case ConversionFailure::EmptyList:
      return "no images to convert";
    case ConversionFailure::MarginTooLarge:
      return "the margins are too large: less than 50 points of the page remain";
    case ConversionFailure::OutputIsInput:
      return "the output file " + output + " is one of the input images";
    case ConversionFailure::Cancelled:
      return "cancelled; " + output + " was not written";
    case ConversionFailure::SaveFailed:
      return "cannot write " + output + (result.Detail.empty() ? "" : ": " + result.Detail);
    case ConversionFailure::None:
      break;
  }
  return "conversion failed";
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
  try {
    cli::AddInputs(line.Inputs, *MakeLoaderFrameSource(), list);
  } catch (const UsageError& error) {
    return UsageFailure(error.what());
  } catch (const Error& error) {
    return Failure(error.what());
  }
  if (line.Order != InputOrder::AsGiven) list.Sort(line.Order == InputOrder::Ascending);
  for (const auto& item : list.Items()) {
    if (SameFile(item.FilePath, line.Output))
      return UsageFailure("the output file " + line.Output + " is one of the inputs");
  }
  std::vector<ImageListItem> entries = list.Items();
  for (auto& entry : entries) entry.FrameAngle = entry.FrameAngle / 1000 * 1000 + line.Rotate;

  InstallSignalHandlers();
  cli::ProgressBar bar(stderr, !line.Quiet && isatty(STDERR_FILENO));
  ConversionJob job(std::move(entries), line.Settings, line.Output);
  job.SetProgress([&bar](int done, int total) { bar.Update(done, total); });
  job.SetCancelFlag(&g_cancel);
  const ConversionResult result = job.Run();
  bar.Finish();
  if (!result.Ok()) return Failure(Reason(result, line.Output));
  for (const auto& name : result.Unreadable)
    std::fprintf(stderr, "pictavo-cli: warning: could not read %s; its place is left empty\n",
                 name.c_str());
  return kExitWritten;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    return Failure(error.what());
  }
}
