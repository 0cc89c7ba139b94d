// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/aboutbox.h"
#include "ui/application.h"
#include "ui/failure.h"
#include "ui/handbook.h"
#include "ui/mainwindow.h"
#include "ui/netsettingsdialog.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <memory>

// The program's three windows, shown as at start, with every message box
// captured instead of shown. The settings file lives in a folder of the
// fixture's own, which stands for the program's folder, or in the folder
// given.
struct FormFixture {
    QTemporaryDir programFolder;
    std::unique_ptr<TWindows> windows;
    QStringList messages;
    QStringList errors;

    FormFixture() { start(programFolder.path(), {}); }
    // The windows of a program in `folder` instead of a folder of the
    // fixture's own.
    explicit FormFixture(const QString& folder) { start(folder, {}); }
    // The windows of a program whose start read `settings` from `folder`,
    // as the program's start hands them over.
    FormFixture(const QString& folder, const TStartSettings& settings)
        : m_settings(&settings)
    {
        start(folder, {});
    }
    // `prepare` readies the program's folder before the windows are made.
    explicit FormFixture(const std::function<void(const QString& programFolder)>& prepare)
    {
        start(programFolder.path(), prepare);
    }
    void start(const QString& folder, const std::function<void(const QString&)>& prepare)
    {
        m_previousSink = setMessageSink([this](MessageKind kind, const QString& text) {
            (kind == MessageKind::Error ? errors : messages).append(text);
        });
        if (prepare)
            prepare(folder);
        windows = std::make_unique<TWindows>(folder, m_settings);
        windows->Form1.show();
    }
    ~FormFixture()
    {
        windows.reset();
        setMessageSink(std::move(m_previousSink));
    }
    TForm1& form() { return windows->Form1; }

private:
    // Fixtures nest: the boxes of a window made later are captured by the
    // later fixture, and an earlier one gets its sink back when it ends.
    MessageSink m_previousSink;
    const TStartSettings* m_settings = nullptr;
};

inline void configureTestApplication()
{
    configureApplication(*static_cast<QApplication*>(QCoreApplication::instance()));
}
