// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// Cuts a fuzzer's input into reads, each a length byte followed by that
// many bytes (the last one cut short by the end of the input; a length of
// 0 is an empty read), and hands them to `read` in turn until it returns
// false. Each read lies in a buffer of exactly its size, not copied by the
// QByteArray, so that a parser reading past its end is caught.
template<typename Read>
void ForEachRead(const std::uint8_t* data, std::size_t size, Read read)
{
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        ++at;
        const auto buffer = std::make_unique<char[]>(length);
        std::memcpy(buffer.get(), data + at, length);
        if (!read(QByteArray::fromRawData(buffer.get(), static_cast<qsizetype>(length))))
            return;
        at += length;
    }
}
