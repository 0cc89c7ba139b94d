// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <span>

// The handbook's files: its page (index.html) and its pictures
// (pictures/NAME.png), linked into the program as constant data. They are
// made at build time, the pictures drawn by the window's own code, so they
// come in a library of their own built after the windows' (the build's
// handbook files step); nothing of them runs until the handbook is opened.
struct THandbookFile {
    const char* Name;
    const unsigned char* Data;
    std::size_t Size;
};

std::span<const THandbookFile> HandbookFiles();
