// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/handbook.h"

#include "ui/handbookfiles.h"
#include "ui/programstyle.h"

#include <QImage>
#include <QShortcut>
#include <QVBoxLayout>

namespace
{

QByteArray handbookFile(const QString& name)
{
    for (const THandbookFile& file : HandbookFiles())
        if (name == QLatin1String(file.Name))
            return QByteArray::fromRawData(reinterpret_cast<const char*>(file.Data), qsizetype(file.Size));
    return {};
}

} // namespace

THandbookBrowser::THandbookBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
}

QVariant THandbookBrowser::loadResource(int type, const QUrl& name)
{
    const QByteArray bytes = handbookFile(name.path());
    if (bytes.isEmpty())
        return QTextBrowser::loadResource(type, name);
    if (type == QTextDocument::ImageResource)
        return QImage::fromData(bytes, "PNG");
    return QString::fromUtf8(bytes);
}

THandbook::THandbook()
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("Handbook"));
    setWindowTitle(QStringLiteral("Руководство"));
    setWindowIcon(ProgramWindowIcon());
    resize(760, 640);

    HandbookText = new THandbookBrowser(this);
    HandbookText->setObjectName(QStringLiteral("HandbookText"));
    HandbookText->setAccessibleName(QStringLiteral("Руководство"));
    // Read at leisure: larger than the window's own text, and, like it,
    // set in pixels, so that the chosen scale enlarges it with the rest.
    HandbookText->setFont(ProgramFont(15));
    HandbookText->setOpenLinks(true);
    HandbookText->setOpenExternalLinks(false);
    // A caret the arrows move, so that a screen reader reads the page line
    // by line; Tab still goes from link to link.
    HandbookText->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    HandbookText->setSource(QUrl(QStringLiteral("index.html")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(HandbookText);

    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}
