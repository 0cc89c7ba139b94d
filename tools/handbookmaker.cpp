// SPDX-License-Identifier: GPL-3.0-or-later

// Makes the handbook's files at build time: its pictures, drawn by the
// window's own code on a window of the program (offscreen), beside its page;
// and a C++ source that links the page and the pictures into the program.
// It sits above the windows' floor, as the one program that drives a
// window to draw for the build.
// A page that names a picture this maker does not draw is refused, so the
// program never ships a handbook with a picture missing.
//
// Each picture shows only what it names, cut at the edges of its squares or
// strips, and is drawn at twice its size, by a window at a scale of 200 %:
// the page gives it its own size (the maker writes the width and height
// into the page), and the handbook, like a browser, shows it one pixel of
// the picture to a pixel of the screen at 200 % and smoothly reduced at any
// smaller scale, so that it is sharp at every scale and its texts read as
// on the window.
//
// Usage: burmony_handbook PAGE OUTPUT-FOLDER
//   writes OUTPUT-FOLDER/index.html, OUTPUT-FOLDER/pictures/*.png and
//   OUTPUT-FOLDER/handbookdata.cpp.
#include "ui/handbook.h"
#include "ui/mainwindow.h"
#include "ui/programstyle.h"
#include "ui/recordview.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

// A square's picture on the board, in the window's own units.
QRect squareRect(const char* name, bool reversed = false)
{
    const TPixel at = CellOrigin(name[0] - 'a' + 1, name[1] - '0', reversed);
    return {at.x, at.y, kSquarePx, kSquarePx};
}

// A part of a control's picture, given in the window's units, at the
// control's own pixels.
QImage grabbed(QWidget* control, const QRect& part)
{
    QApplication::processEvents();
    const QPixmap shown = control->grab();
    const qreal ratio = shown.devicePixelRatio();
    const QRect pixels(
        QPoint(qRound(part.left() * ratio), qRound(part.top() * ratio)), part.size() * ratio);
    return shown.toImage().copy(pixels);
}

// The board's picture of some squares, no more: nothing of a neighbour.
QImage boardSquares(TForm1& form, const QRect& squares)
{
    return grabbed(form.Image1, squares);
}

void clickSquare(TForm1& form, const char* name)
{
    const QRect r = squareRect(name, form.GameState.BoardReversed);
    form.Image1MouseUp(r.center().x(), r.center().y());
}

// One row of pieces of one colour on alternating squares: warrior, the
// four types, the volkhv, the promoted type-5 warrior.
QImage pieceRow(TForm1& form, const TImageList& pieces)
{
    constexpr int kCount = 7;
    const qreal ratio = form.devicePixelRatioF();
    QImage row(QSize(kSquarePx * kCount, kSquarePx) * ratio, QImage::Format_ARGB32_Premultiplied);
    row.setDevicePixelRatio(ratio);
    QPainter p(&row);
    for (int i = 0; i < kCount; ++i) {
        p.drawImage(QRectF(i * kSquarePx, 0, kSquarePx, kSquarePx), form.ImageList1.image(i % 2));
        pieces.draw(p, i * kSquarePx, 0, i);
    }
    return row;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The tower view down to the foot of its last strip.
QImage towerView(TForm1& form)
{
    const int strips = form.GameState.Board(3, 3).Count;
    return grabbed(form.ImageWall, QRect(0, 0, form.ImageWall->width(), strips * kStripPitch));
}

// A key pressed on the board, as the user presses it.
void press(TForm1& form, Qt::Key key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Image1, &event);
}

using TPictureMakers = std::vector<std::pair<QString, std::function<QImage(TForm1&)>>>;

// Every picture the handbook may name, each drawn in turn on one window as
// the one before left it.
TPictureMakers pictureMakers()
{
    return {
        {QStringLiteral("window"), [](TForm1& form) { return grabbed(&form, form.rect()); }},
        {QStringLiteral("board"), [](TForm1& form) { return grabbed(form.Image1, form.Image1->rect()); }},
        {QStringLiteral("white-pieces"), [](TForm1& form) { return pieceRow(form, form.TWImageList); }},
        {QStringLiteral("black-pieces"), [](TForm1& form) { return pieceRow(form, form.TBImageList); }},
        {QStringLiteral("tower"),
            [](TForm1& form) {
                form.GameState.Board = TBoard();
                InitBoard(form.GameState.Board);
                TCell& c3 = form.GameState.Board(3, 3);
                for (std::int32_t code : {1, 22, 3})
                    c3.Stack(++c3.Count) = code;
                form.RedrawBoard();
                return boardSquares(form, squareRect("c3"));
            }},
        {QStringLiteral("tower-view"),
            [](TForm1& form) {
                const QRect c3 = squareRect("c3");
                form.Image1MouseMove(c3.center().x(), c3.center().y());
                return towerView(form);
            }},
        {QStringLiteral("picked"),
            [](TForm1& form) {
                clickSquare(form, "c3");
                return boardSquares(form, squareRect("c3"));
            }},
        {QStringLiteral("top-pieces"),
            [](TForm1& form) {
                form.ImageWallMouseUp(30);
                return towerView(form);
            }},
        {QStringLiteral("cursor"),
            [](TForm1& form) {
                clickSquare(form, "c3"); // the pick given up
                form.Image1->setFocus();
                press(form, Qt::Key_Right);
                press(form, Qt::Key_Up);
                return boardSquares(form, squareRect("b2"));
            }},
        {QStringLiteral("last-move"),
            [](TForm1& form) {
                form.NewGameExecute();
                form.ShowLastMove->setChecked(true);
                clickSquare(form, "e2");
                clickSquare(form, "e4");
                form.Image1->clearFocus();
                return boardSquares(form, squareRect("e4").united(squareRect("e2")));
            }},
        {QStringLiteral("review"),
            [](TForm1& form) {
                // Five half-moves, and a click on Black's second: the
                // record's first three rows, the reviewed one selected.
                for (const auto& [from, to] : {std::pair {"e7", "e5"}, {"g1", "f3"}, {"g8", "f6"}, {"f1", "c4"}}) {
                    clickSquare(form, from);
                    clickSquare(form, to);
                }
                const QPoint at = form.TurnView->cellRect(1, 2).center();
                QMouseEvent click(QEvent::MouseButtonPress, at, form.TurnView->viewport()->mapToGlobal(at),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(form.TurnView->viewport(), &click);
                form.TurnView->clearFocus();
                const int rows = form.TurnView->viewport()->geometry().top() + 3 * form.TurnView->rowHeight() + 1;
                return grabbed(form.TurnView, QRect(0, 0, form.TurnView->width(), rows));
            }},
    };
}

// The page with each picture's own size in its <img>, in place of any the
// page gave it.
QByteArray withPictureSizes(const QByteArray& page, const QHash<QString, QSize>& sizes)
{
    static const QRegularExpression tag(QStringLiteral("<img\\b[^>]*>"));
    static const QRegularExpression source(QStringLiteral("src=\"pictures/([a-z0-9-]+)\\.png\""));
    static const QRegularExpression given(QStringLiteral("\\s+(?:width|height)=\"[^\"]*\""));
    const QString text = QString::fromUtf8(page);
    QString out;
    qsizetype at = 0;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        out += text.mid(at, found.capturedStart() - at);
        at = found.capturedEnd();
        QString img = found.captured();
        img.remove(given);
        const QRegularExpressionMatch named = source.match(img);
        if (named.hasMatch() && sizes.contains(named.captured(1))) {
            const QSize size = sizes.value(named.captured(1));
            img.insert(named.capturedEnd(),
                QStringLiteral(" width=\"%1\" height=\"%2\"").arg(size.width()).arg(size.height()));
        }
        out += img;
    }
    out += text.mid(at);
    return out.toUtf8();
}

// A C++ array of the bytes, 16 to a line.
QByteArray cArray(const QByteArray& bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += (i % 16 == 0) ? "\n    " : " ";
        out += "0x" + QByteArray::number(static_cast<unsigned char>(bytes[i]), 16).rightJustified(2, '0') + ',';
    }
    return out;
}

// A file that holds these bytes already is left as it is, so that the
// build compiles nothing again when the window draws as it did.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes)
        return true;
    file.close();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PAGE OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", QByteArray::number(kHandbookPictureRatio));
    QApplication app(argc, argv);
    app.setStyle(new TProgramStyle);
    app.setFont(ProgramFont());
    const QString out = QString::fromLocal8Bit(argv[2]);

    QFile pageFile(QString::fromLocal8Bit(argv[1]));
    if (!pageFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray page = pageFile.readAll();

    // The pictures the page names, in the order it names them.
    QStringList named;
    static const QRegularExpression image(QStringLiteral("<img[^>]*src=\"pictures/([a-z0-9-]+)\\.png\""));
    for (auto it = image.globalMatch(QString::fromUtf8(page)); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!named.contains(name))
            named << name;
    }
    const TPictureMakers makers = pictureMakers();
    for (const QString& name : named)
        if (std::none_of(makers.begin(), makers.end(), [&](const auto& maker) { return maker.first == name; })) {
            std::fprintf(stderr, "the handbook names a picture that is not drawn: %s\n", qPrintable(name));
            return 1;
        }

    QTemporaryDir folder; // the window's own folder: its settings, snapshot and kept game
    TForm1 form(folder.path());
    form.show();
    QApplication::processEvents();
    if (form.devicePixelRatioF() != kHandbookPictureRatio) {
        std::fprintf(stderr, "the window draws at %g pixels to a unit, not %d\n", form.devicePixelRatioF(),
            kHandbookPictureRatio);
        return 1;
    }
    std::vector<std::pair<QString, QByteArray>> files {{QStringLiteral("index.html"), {}}};
    QHash<QString, QSize> sizes;
    // Drawn in the makers' own order, each on the window as the last left it.
    for (const auto& [name, make] : makers)
        if (named.contains(name)) {
            const QImage picture = make(form);
            sizes.insert(name, picture.size() / kHandbookPictureRatio);
            files.emplace_back(QStringLiteral("pictures/%1.png").arg(name), png(picture));
        }
    files.front().second = withPictureSizes(page, sizes);

    QDir().mkpath(out + QStringLiteral("/pictures"));
    QByteArray source = "// Made by burmony_handbook from the handbook's page and the window's drawing.\n"
                        "#include \"ui/handbookfiles.h\"\n\nnamespace\n{\n";
    QByteArray table;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, bytes] = files[i];
        if (!writeFile(out + QLatin1Char('/') + name, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
        source += "const unsigned char kFile" + QByteArray::number(qulonglong(i)) + "[] = {" + cArray(bytes)
            + "\n};\n";
        table += "        {\"" + name.toUtf8() + "\", kFile" + QByteArray::number(qulonglong(i)) + ", sizeof kFile"
            + QByteArray::number(qulonglong(i)) + "},\n";
    }
    source += "\n} // namespace\n\nstd::span<const THandbookFile> HandbookFiles()\n{\n"
              "    static constexpr THandbookFile kFiles[] = {\n"
        + table + "    };\n    return kFiles;\n}\n";
    if (!writeFile(out + QStringLiteral("/handbookdata.cpp"), source)) {
        std::fprintf(stderr, "cannot write the handbook's source\n");
        return 1;
    }
    // Pictures the page no longer names go.
    QDir pictures(out + QStringLiteral("/pictures"));
    for (const QString& name : pictures.entryList(QDir::Files))
        if (std::none_of(files.begin(), files.end(),
                [&](const auto& file) { return file.first == QStringLiteral("pictures/") + name; }))
            pictures.remove(name);
    return 0;
}
