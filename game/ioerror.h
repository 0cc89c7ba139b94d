// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Which step of a file operation failed, and the system's error number, so
// that the window can name both in the user's language.
enum class TIoStep {
    Open,
    Create,
    Size,
    Seek,
    Read,
    Write,
    Truncate,
    Sync,
    Close,
    Rename,
};

struct TIoError {
    TIoStep Step = TIoStep::Open;
    int Errno = 0;
};
