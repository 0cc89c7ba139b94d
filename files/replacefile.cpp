// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/replacefile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The mode of a new file. Reading the umask means setting it, for the
// whole process: it is read once, while the program is loaded, before main
// and so before any thread exists that could make a file meanwhile.
const mode_t kNewFileMode = [] {
    // umask returns the old mask as it sets a new one, so the second call puts it back. A mask of
    // 022 makes the mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}();

// The length of the random part mkstemp puts behind a name.
constexpr qsizetype kTemporarySuffix = 6;

bool isTemporarySuffix(QStringView suffix)
{
    if (suffix.size() != kTemporarySuffix)
        return false;
    for (const QChar c : suffix)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

} // namespace

// Not QSaveFile: it reports a failure as a QFileDevice code and an English
// text, never the errno that names the reason ("на диске нет места") in Russian.
std::optional<TIoError> WriteFileReplacing(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary file sits in the target's own folder because rename works only within one file
    // system.
    QByteArray temporary = target + ".XXXXXX";
    // mkostemp writes the name it chose over the X's, so `temporary` names the real file from here
    // on.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return TIoError {TIoStep::Create, errno};

    auto fail = [&](TIoStep step) {
        // errno is saved first, as close and unlink may change it.
        const int error = errno;
        close(fd);
        unlink(temporary.constData());
        return TIoError {step, error};
    };

    struct stat existing {
    };
    // The mask drops the file type from st_mode and keeps the permission bits. mkostemp makes a
    // file for its owner only, and fchmod ignores the umask, so the mode has to be complete here.
    const mode_t mode = stat(target.constData(), &existing) == 0 ? existing.st_mode & 07777 : kNewFileMode;
    if (fchmod(fd, mode) != 0)
        return fail(TIoStep::Create);

    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            // A signal came before anything was written, so the same bytes are tried again. A
            // write that took only some of them moves on by that many.
            if (errno == EINTR)
                continue;
            return fail(TIoStep::Write);
        }
        data += written;
        left -= written;
    }
    // The content must reach the disk before the rename does, or a power cut could leave the name
    // on a file without its content.
    if (fsync(fd) != 0)
        return fail(TIoStep::Sync);
    // `fail` is not used from here on: it would close the descriptor a second time, and its number
    // may by then belong to another file.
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
    // The new content already stands under `path`, so a failure here means only that the rename
    // may not outlast a power cut.
    return SyncFolderOf(path);
}

std::optional<TIoError> SyncFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return TIoError {TIoStep::Sync, errno};
    const int synced = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    if (synced != 0 && synced != EINVAL)
        return TIoError {TIoStep::Sync, synced};
    return std::nullopt;
}

void RemoveLeftTemporaries(
    const QString& folder, const std::function<bool(QStringView)>& isTarget, const QDateTime& now)
{
    const QDateTime dayAgo = now.addDays(-1);
    QDirIterator files(folder, QDir::Files | QDir::Hidden);
    while (files.hasNext()) {
        files.next();
        const QString name = files.fileName();
        // In "game.txt.a1B2c3", 15 characters long, the dot is expected at 8 and the target's name
        // is the 8 characters before it. The test for less than 1 comes first, as a short name
        // would give an index out of range.
        const qsizetype dot = name.size() - kTemporarySuffix - 1;
        if (dot < 1 || name[dot] != u'.' || !isTemporarySuffix(QStringView(name).sliced(dot + 1))
            || !isTarget(QStringView(name).first(dot)))
            continue;
        if (files.fileInfo().lastModified() < dayAgo)
            QFile::remove(files.filePath());
    }
}

std::optional<TIoError> ProbeFolder(const QString& folder)
{
    QByteArray probe = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder) + "/.Burmony-XXXXXX";
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return TIoError {TIoStep::Create, errno};
    const char bytes[64] = {};
    const ssize_t written = write(fd, bytes, sizeof bytes);
    // A short write sets no errno, so it is reported as a full disk.
    const int error = written < 0 ? errno : written < ssize_t(sizeof bytes) ? ENOSPC : 0;
    close(fd);
    unlink(probe.constData());
    if (error != 0)
        return TIoError {TIoStep::Write, error};
    return std::nullopt;
}

bool FolderIsWritable(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const std::optional<TIoError> failed = ProbeFolder(folder);
    // A full disk fails at Write, after the file was made, so the folder still counts as writable.
    return !failed || failed->Step != TIoStep::Create;
}
