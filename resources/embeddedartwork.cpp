// SPDX-License-Identifier: GPL-3.0-or-later

// The artwork as the program shows it. At a pixel ratio of 1 it was drawn
// when the program was built and is carried in it as pixels, so that a
// start draws none of it: the images point into the program's own
// read-only data, which the system pages in only where they are shown.
#include "resources/artwork.h"

#include <array>

// The pixels the build wrote (BURMONY_ARTWORK_PIXELS is the file), between
// two hidden symbols, aligned for 32-bit pixels.
asm(".pushsection .rodata.burmony_artwork, \"a\"\n"
    ".balign 16\n"
    ".globl burmonyArtwork\n"
    ".hidden burmonyArtwork\n"
    "burmonyArtwork:\n"
    ".incbin \"" BURMONY_ARTWORK_PIXELS "\"\n"
    ".globl burmonyArtworkEnd\n"
    ".hidden burmonyArtworkEnd\n"
    "burmonyArtworkEnd:\n"
    ".popsection\n");

extern "C" {
__attribute__((visibility("hidden"))) extern const uchar burmonyArtwork[];
__attribute__((visibility("hidden"))) extern const uchar burmonyArtworkEnd[];
}

namespace
{

struct TEmbeddedArtwork {
    bool Whole = false; // false: the build's file is not what this code expects
    std::array<QList<QImage>, 2> Pieces; // White's, Black's
    std::array<QList<QImage>, 2> Strips;
    std::array<QImage, std::size(kEmbeddedIconSizes)> Icons;
};

const TEmbeddedArtwork& embeddedArtwork()
{
    static const TEmbeddedArtwork artwork = [] {
        TEmbeddedArtwork a;
        qsizetype at = 0;
        const qsizetype size = burmonyArtworkEnd - burmonyArtwork;
        const auto next = [&](int side) {
            const qsizetype bytes = qsizetype(side) * side * 4;
            QImage image;
            if (at + bytes <= size)
                image = QImage(burmonyArtwork + at, side, side, side * 4, QImage::Format_ARGB32_Premultiplied);
            at += bytes;
            return image;
        };
        for (QList<QImage>& pieces : a.Pieces)
            for (int i = 0; i < kPieceImages; ++i)
                pieces.append(next(kImageSize));
        for (QList<QImage>& strips : a.Strips)
            for (int i = 0; i < kStripImages; ++i)
                strips.append(next(kImageSize));
        for (std::size_t i = 0; i < a.Icons.size(); ++i)
            a.Icons[i] = next(kEmbeddedIconSizes[i]);
        a.Whole = at == size;
        return a;
    }();
    return artwork;
}

} // namespace

TImageList makePieceList(bool black, qreal ratio)
{
    const TEmbeddedArtwork& embedded = embeddedArtwork();
    if (ratio != 1 || !embedded.Whole)
        return drawPieceList(black, ratio);
    return TImageList(embedded.Pieces[black ? 1 : 0]);
}

TImageList makeStripList(bool black, qreal ratio)
{
    const TEmbeddedArtwork& embedded = embeddedArtwork();
    if (ratio != 1 || !embedded.Whole)
        return drawStripList(black, ratio);
    return TImageList(embedded.Strips[black ? 1 : 0]);
}

QImage makeProgramIcon(int size, qreal ratio)
{
    const TEmbeddedArtwork& embedded = embeddedArtwork();
    for (std::size_t i = 0; i < embedded.Icons.size(); ++i)
        if (kEmbeddedIconSizes[i] == size && ratio == 1 && embedded.Whole)
            return embedded.Icons[i];
    return drawProgramIcon(size, ratio);
}
