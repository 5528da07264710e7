// The main window while 2,000 photos are added and while the list is then
// scrolled from top to bottom as thumbnails stream in, on the offscreen
// platform. A timer probe ticking every 2 ms measures how long the window's
// event loop went without turning: max_stall_ms is the longest gap, and
// idle_max_stall_ms the same on an idle window, for the machine's own share.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/frm_pictavo.h"
#include "photo_folder.h"
#include "stall_probe.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_list_window";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

QStringList FolderFiles(const std::string& folder) {
  QStringList files;
  for (const QString& name :
       QDir(QString::fromStdString(folder)).entryList({QStringLiteral("*.jpg")}, QDir::Files))
    files << QString::fromStdString(folder) + QLatin1Char('/') + name;
  return files;
}

void BM_AddThenScroll2000Photos(benchmark::State& state) {
  App();
  const QStringList files = FolderFiles(bench_photos::PhotoFolder(2000));
  for (auto _ : state) {
    QTemporaryDir settings;
    pictavo::FrmPictavo window(settings.filePath(QStringLiteral("Options.ini")),
                               settings.filePath(QStringLiteral("Languages")));
    window.show();
    QCoreApplication::processEvents();
    StallProbe probe;

    // The same probe on an idle window first: what the machine's load alone does.
    probe.Start();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 idleStall = probe.Stop();

    QElapsedTimer adding;
    probe.Start();
    adding.start();
    window.AddFiles(files);
    const qint64 addMs = adding.elapsed();
    const qint64 addStall = probe.Stop();
    if (window.Images().Count() != 2000) state.SkipWithError("not every photo was listed");

    // Top to bottom, a quarter of the view per step, one step per 30 ms.
    QScrollBar* bar = window.ThumbGrid->verticalScrollBar();
    QElapsedTimer scrolling;
    probe.Start();
    scrolling.start();
    QTimer stepper;
    QObject::connect(&stepper, &QTimer::timeout, [&] {
      bar->setValue(bar->value() + std::max(1, window.ThumbGrid->viewport()->height() / 4));
      if (bar->value() >= bar->maximum()) stepper.stop();
    });
    stepper.start(30);
    while (stepper.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 scrollMs = scrolling.elapsed();
    const qint64 scrollStall = probe.Stop();
    window.ThumbGrid->Loader().WaitForIdle();

    state.counters["idle_max_stall_ms"] = double(idleStall);
    state.counters["add_ms"] = double(addMs);
    state.counters["add_max_stall_ms"] = double(addStall);
    state.counters["scroll_ms"] = double(scrollMs);
    state.counters["scroll_max_stall_ms"] = double(scrollStall);
    window.close();
  }
}
BENCHMARK(BM_AddThenScroll2000Photos)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
