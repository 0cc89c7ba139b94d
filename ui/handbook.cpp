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

// The pictures are drawn at twice the size the page gives them. Each is
// handed to the page at the pixels of this screen, smoothly reduced where
// it has fewer than two to a unit, so that the page draws it one pixel to a
// pixel: the page alone would reduce it without smoothing, and its texts and
// thin lines would break up.
QVariant THandbookBrowser::loadResource(int type, const QUrl& name)
{
    const QByteArray bytes = handbookFile(name.path());
    if (bytes.isEmpty())
        return QTextBrowser::loadResource(type, name);
    if (type == QTextDocument::ImageResource)
        return HandbookPictureAt(QImage::fromData(bytes, "PNG"), devicePixelRatioF());
    return QString::fromUtf8(bytes);
}

QImage HandbookPictureAt(const QImage& drawn, qreal ratio)
{
    const QSize own = drawn.size() / kHandbookPictureRatio;
    QImage shown = qFuzzyCompare(ratio, qreal(kHandbookPictureRatio))
        ? drawn
        : drawn.scaled(own * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    return shown;
}

THandbook::THandbook()
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("Handbook"));
    setWindowTitle(QStringLiteral("Руководство"));
    setWindowIcon(ProgramWindowIcon());
    // Wide enough for the picture of the main window at its own size.
    resize(920, 640);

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
