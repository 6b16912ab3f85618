#pragma once
// The main() of benchmarks whose subjects are widgets: a QApplication (offscreen unless a
// platform is set) must exist before anything is registered or run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <functional>

inline int RunBenchmarksInQApplication(int argc, char** argv,
                                       const std::function<void()>& registerBenchmarks) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
