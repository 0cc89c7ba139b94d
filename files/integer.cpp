// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/integer.h"

// Parses in one pass from left to right: blanks, sign, base prefix, digits. The sign comes before
// the prefix, so "-$10" is -16.
std::optional<std::int32_t> ParseInt32(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == QLatin1Char('0')
        && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Catches text with no digits at all: empty, blanks, a lone sign, or a bare "$" or "0x".
    if (i == text.size())
        return std::nullopt;
    // One past the largest magnitude, so that -2147483648 fits.
    const std::int64_t limit = negative ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit, so the value stays within 2^31 before the next multiplication
        // and the 64-bit sum cannot overflow, however long the text.
        if (value > limit)
            return std::nullopt;
    }
    // Negated while still 64 bits wide, since 2147483648 does not fit in 32 bits before its sign
    // is applied.
    return static_cast<std::int32_t>(negative ? -value : value);
}
