// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/application.h"

#include <QApplication>

#include <benchmark/benchmark.h>

// The main of a benchmark that needs the windows: an offscreen application
// configured as the program's own, then Google Benchmark.
#define BURMONY_QT_BENCHMARK_MAIN()                                                                          \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                             \
        QApplication app(argc, argv);                                                                        \
        configureApplication(app);                                                                           \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
