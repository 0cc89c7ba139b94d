#pragma once

#include "ui/application.h"
#include "ui/failure.h"

#include <QApplication>
#include <QStringList>

#include <memory>

// The program's three windows, shown as at start, with every message box
// captured instead of shown.
struct FormFixture {
    std::unique_ptr<TWindows> windows;
    QStringList messages;
    QStringList errors;

    FormFixture()
    {
        setMessageSink([this](MessageKind kind, const QString& text) {
            (kind == MessageKind::Error ? errors : messages).append(text);
        });
        windows = std::make_unique<TWindows>();
        windows->Form1.show();
    }
    ~FormFixture()
    {
        windows.reset();
        setMessageSink({});
    }
    TForm1& form() { return windows->Form1; }
};

inline void configureTestApplication()
{
    configureApplication(*static_cast<QApplication*>(QCoreApplication::instance()));
}
