// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/replacefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The file mode a new file would get: read and write for all, less the umask.
mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

// Not QSaveFile: it reports a failure as a QFileDevice code and an English
// text, never the errno that names the reason ("на диске нет места") in Russian.
std::optional<TIoError> WriteFileReplacing(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return TIoError {TIoStep::Create, errno};

    auto fail = [&](TIoStep step) {
        const int error = errno;
        close(fd);
        unlink(temporary.constData());
        return TIoError {step, error};
    };

    struct stat existing {
    };
    const mode_t mode = stat(target.constData(), &existing) == 0 ? existing.st_mode & 07777 : newFileMode();
    if (fchmod(fd, mode) != 0)
        return fail(TIoStep::Create);

    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(TIoStep::Write);
        }
        data += written;
        left -= written;
    }
    if (fsync(fd) != 0)
        return fail(TIoStep::Sync);
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temporary.constData());
        return TIoError {TIoStep::Close, error};
    }
    if (rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        unlink(temporary.constData());
        return TIoError {TIoStep::Rename, error};
    }
    return std::nullopt;
}

bool FolderIsWritable(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".Burmony-XXXXXX")));
    return probe.open();
}
