// The window's side of converting and previewing, on the offscreen platform.
//
// BM_ConvertTwelvePhotosFromWindow: the 12 photos (3000 x 2000 JPEG) as the
// Convert command runs them, on the worker with progress into the shown
// window, against the same job run directly as pictavo-cli runs it. A timer
// probe ticking every 2 ms gives the longest time the window's event loop went
// without turning (max_stall_ms; idle_max_stall_ms on an idle window, for the
// machine's own share); overhead_pct is the window run's extra wall time.
//
// BM_PreviewRedrawSixteenCached: one settings change with the layout preview
// open and 16 images in its cache (4 x 4 grid): lay out, draw, show.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/frm_pictavo.h"
#include "convert/conversion_job.h"
#include "convert/widgets/conversion_runner.h"
#include "convert/widgets/frm_preview_pdf.h"
#include "imagelist/image_list_item.h"
#include "photo_folder.h"
#include "stall_probe.h"

namespace {

using namespace pictavo;

std::vector<ImageListItem> Photos(int count) {
  const std::string folder = bench_photos::PhotoFolder(count);
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".jpg") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<ImageListItem> items;
  for (const auto& path : paths) items.push_back(MakeImageListItem(path, 0, 1));
  return items;
}

void BM_ConvertTwelvePhotosFromWindow(benchmark::State& state) {
  const std::vector<ImageListItem> photos = Photos(12);
  QTemporaryDir out;
  const std::string direct = out.filePath(QStringLiteral("direct.pdf")).toStdString();
  const std::string fromWindow = out.filePath(QStringLiteral("window.pdf")).toStdString();
  const ConversionSettings settings;  // a first start's defaults: A4, JPEG, 1 cm

  QTemporaryDir profile;
  FrmPictavo window(profile.filePath(QStringLiteral("Options.ini")),
                    profile.filePath(QStringLiteral("Languages")));
  window.show();
  QCoreApplication::processEvents();
  StallProbe probe;
  probe.Start();
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const qint64 idleStall = probe.Stop();

  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    ConversionJob job(photos, settings, direct);
    if (!job.Run().Ok()) state.SkipWithError("the direct conversion failed");
    const qint64 directMs = clock.elapsed();

    ConversionRunner runner;
    QObject::connect(&runner, &ConversionRunner::Progress, window.RzProgressBar1,
                     [&window](int done, int total) {
                       window.RzProgressBar1->setMaximum(total);
                       window.RzProgressBar1->setValue(done);
                     });
    bool finished = false;
    QObject::connect(&runner, &ConversionRunner::Finished,
                     [&finished](const ConversionResult&) { finished = true; });
    clock.restart();
    probe.Start();
    runner.Start(photos, settings, fromWindow);
    while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 stall = probe.Stop();
    const qint64 windowMs = clock.elapsed();
    if (!runner.Result().Ok()) state.SkipWithError("the window's conversion failed");

    state.counters["direct_ms"] = double(directMs);
    state.counters["window_ms"] = double(windowMs);
    state.counters["overhead_pct"] = 100.0 * double(windowMs - directMs) / double(directMs);
    state.counters["max_stall_ms"] = double(stall);
    state.counters["idle_max_stall_ms"] = double(idleStall);
  }
  window.close();
}
BENCHMARK(BM_ConvertTwelvePhotosFromWindow)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PreviewRedrawSixteenCached(benchmark::State& state) {
  const std::vector<ImageListItem> photos = Photos(16);
  LayoutPreviewInput input;
  for (size_t i = 0; i < photos.size(); ++i)
    input.Entries.push_back({photos[i].FilePath, 0, i % 4 == 1 ? 90 : 0});
  input.Page.Grid = {4, 4};
  input.Page.PageNumber = true;

  FrmPreviewPDF preview;
  preview.show();
  preview.UpdateLayout(input);
  while (preview.PendingReads() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (preview.Cache().Size() != 16) state.SkipWithError("not every image was cached");

  int margin = 0;
  for (auto _ : state) {
    input.Page.MarginTenths = margin;
    margin = (margin + 5) % 40;
    preview.UpdateLayout(input);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_PreviewRedrawSixteenCached)->Unit(benchmark::kMillisecond);

}  // namespace

// The application object lives on main's stack: made before the benchmarks
// and gone before the program's static objects.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
