// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

// A signed 32-bit integer written as the settings file and the peer's move
// counts write it: leading blanks, an optional sign, then decimal digits or
// hexadecimal digits after "$" or "0x" ("0X" too). Anything else, trailing
// characters included, and a value outside 32 bits give no value.
std::optional<std::int32_t> ParseInt32(QStringView text);
