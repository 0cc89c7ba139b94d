// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The program's name and version, as the caption and --version give them.
inline constexpr const char* kProgramVersion = "0.67";
