// The converter as a user runs it, one process a run: its start-up alone,
// the 100-page Group 4 copy and the default job on 12 photos of 3000 x 2000.
// Wall time is the benchmark's own; the child's CPU time and peak resident
// memory come from the system's accounting of the finished process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fax_file.h"
#include "photo_folder.h"

// The process's own environment; RunProcess copies every entry of it so the child inherits it all,
// after any extra entries.
extern char** environ;

namespace {

// What RunProcess reports about one child. ok stays false when the spawn or the wait fails, or
// when the child ends by a signal or with a nonzero status.
struct ChildFigures {
  bool ok = false;
  double cpuSeconds = 0;
  double peakMiB = 0;
};

// Runs argv with its output thrown away and extra environment entries added.
ChildFigures RunProcess(const std::vector<std::string>& args,
                        const std::vector<std::string>& extraEnvironment = {}) {
  std::vector<char*> argv;
  // posix_spawn takes non-const char pointers. The strings in args outlive the spawn, so these
  // pointers stay valid until it returns.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The strings are copied into a vector of their own so that envp can point at writable data that
  // lives until the spawn. The extra entries come before the inherited ones.
  std::vector<std::string> environment(extraEnvironment);
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both output streams go to /dev/null, so the converter's printing never reaches the benchmark's
  // report.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn does no PATH search, so argv[0] must be a path to the program itself.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildFigures figures;
  if (spawned != 0) return figures;
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and fills usage with that one process's totals.
  if (wait4(pid, &status, 0, &usage) != pid) return figures;
  figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // CPU time is user plus system. For example, 1 s 300000 us of user and 0 s 500000 us of system
  // time gives 1 + 0 + 800000 / 1e6 = 1.8 s.
  figures.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // ru_maxrss is counted in kilobytes on Linux, so 51200 becomes 50 MiB.
  figures.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return figures;
}

// The shared libraries the program loads at start, as the dynamic loader
// lists them.
int LibrariesAtStart() {
  // LD_TRACE_LOADED_OBJECTS makes the loader print the program's libraries instead of running it.
  // The list goes to a file, and any failure gives -1.
  const std::string list = bench_photos::TempRoot() + "/pictavo-bench-libraries.txt";
  const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" PICTAVO_CLI_PATH "' > '" + list + "'";
  if (std::system(command.c_str()) != 0) return -1;
  FILE* file = std::fopen(list.c_str(), "r");
  if (!file) return -1;
  int count = 0;
  char line[1024];
  while (std::fgets(line, sizeof line, file))
    if (std::string(line).find(".so") != std::string::npos) ++count;
  std::fclose(file);
  std::filesystem::remove(list);
  return count;
}

// Wall time comes from the benchmark's own clock (UseRealTime). CPU time is averaged over the
// iterations and the peak is the largest of them. The first failed run ends the loop, and then no
// counters are set.
void RunCli(benchmark::State& state, const std::vector<std::string>& args) {
  double cpu = 0, peak = 0;
  for (auto _ : state) {
    const ChildFigures figures = RunProcess(args);
    if (!figures.ok) {
      state.SkipWithError("the converter failed");
      return;
    }
    cpu += figures.cpuSeconds;
    peak = std::max(peak, figures.peakMiB);
  }
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["peak_MiB"] = peak;
}

void BM_CliStartup(benchmark::State& state) {
  RunCli(state, {PICTAVO_CLI_PATH, "--version"});
  // The library count is taken after the timed loop, so the extra loader run stays out of the
  // timings.
  state.counters["libraries"] = LibrariesAtStart();
}
BENCHMARK(BM_CliStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process id in the name keeps concurrent benchmark processes from writing to the same file.
std::string Output(const char* name) {
  return bench_photos::TempRoot() + "/pictavo-bench-" + name + "-" + std::to_string(getpid()) +
         ".pdf";
}

void BM_CliFaxG4Copy(benchmark::State& state) {
  const std::string output = Output("cli-fax");
  // Every iteration writes the same output file, which is removed once after the loop.
  RunCli(state, {PICTAVO_CLI_PATH, "-q", "-c", "g4", "-k", "100", "-m", "0",
                 bench_photos::HundredPageFax(), "-o", output});
  std::filesystem::remove(output);
}
BENCHMARK(BM_CliFaxG4Copy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CliFaxOriginal(benchmark::State& state) {
  const std::string output = Output("cli-fax-original");
  RunCli(state,
         {PICTAVO_CLI_PATH, "-q", "-c", "original", bench_photos::HundredPageFax(), "-o", output});
  std::filesystem::remove(output);
}
BENCHMARK(BM_CliFaxOriginal)->Unit(benchmark::kMillisecond)->UseRealTime();

// Twelve copies under their own names, as the photo job benchmark makes them.
void BM_CliTwelvePhotosDefaultJob(benchmark::State& state) {
  const std::string photo = bench_photos::Photo(4);
  const std::string output = Output("cli-photos");
  std::vector<std::string> args = {PICTAVO_CLI_PATH, "-q"};
  for (int i = 0; i < 12; ++i) {
    const std::string copy = photo + "." + std::to_string(i) + ".jpg";
    // A copy is made only when it is missing, and always before RunCli, so copying is never timed.
    // Copies persist between runs.
    if (!std::filesystem::exists(copy)) std::filesystem::copy_file(photo, copy);
    args.push_back(copy);
  }
  args.insert(args.end(), {"-o", output});
  RunCli(state, args);
  std::filesystem::remove(output);
}
BENCHMARK(BM_CliTwelvePhotosDefaultJob)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
