// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the artwork at build time, drawn by the same code the window would
// draw it with:
//   icons FOLDER ICON-NAME  the program icon at the sizes a desktop looks
//                           for, into hicolor/<N>x<N>/apps/ below FOLDER;
//   pixels FILE             what the program carries as pixels
//                           (drawEmbeddedArtwork): each image in turn, its
//                           rows from the top, premultiplied ARGB as the
//                           machine holds it.
#include "resources/artwork.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace
{

bool writeIcons(const QString& folder, const QString& name)
{
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString apps = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(apps)
            || !drawProgramIcon(size).save(apps + QLatin1Char('/') + name + QStringLiteral(".png"))) {
            std::fprintf(stderr, "cannot write the %dx%d icon\n", size, size);
            return false;
        }
    }
    return true;
}

bool writePixels(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QImage& image : drawEmbeddedArtwork()) {
        // Rows of 4-byte pixels have no padding: each image is one run.
        const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const qint64 size = pixels.sizeInBytes();
        if (pixels.bytesPerLine() != pixels.width() * 4
            || file.write(reinterpret_cast<const char*>(pixels.constBits()), size) != size)
            return false;
    }
    return file.flush();
}

} // namespace

int main(int argc, char** argv)
{
    const bool icons = argc == 4 && std::strcmp(argv[1], "icons") == 0;
    const bool pixels = argc == 3 && std::strcmp(argv[1], "pixels") == 0;
    if (!icons && !pixels) {
        std::fprintf(stderr, "usage: %s icons FOLDER ICON-NAME | pixels FILE\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (icons)
        return writeIcons(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    if (!writePixels(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
