// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/ioerrortext.h"

#include <QDir>

#include <cerrno>

namespace
{

// Builds one Russian sentence from a TIoError: the step gives the words that follow the file's
// path, the error number gives the reason after the colon. Both are fragments without a capital or
// a full stop, because IoErrorText supplies the frame around them.
QString stepText(TIoStep step)
{
    switch (step) {
    case TIoStep::Open:
        return QStringLiteral("при открытии");
    case TIoStep::Create:
        return QStringLiteral("при создании");
    case TIoStep::Size:
        return QStringLiteral("при определении размера");
    case TIoStep::Seek:
        return QStringLiteral("при переходе к записи");
    case TIoStep::Read:
        return QStringLiteral("при чтении");
    case TIoStep::Write:
        return QStringLiteral("при записи");
    case TIoStep::Truncate:
        return QStringLiteral("при усечении");
    case TIoStep::Sync:
        return QStringLiteral("при сбросе на диск");
    case TIoStep::Close:
        return QStringLiteral("при закрытии");
    case TIoStep::Rename:
        return QStringLiteral("при замене старого файла");
    }
    // The switch has no default, so a compiler can warn when a TIoStep is added without its words;
    // until then such a step yields an empty fragment.
    return {};
}

} // namespace

QString IoReasonText(int errnum)
{
    switch (errnum) {
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("исчерпана дисковая квота");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case EROFS:
        return QStringLiteral("файловая система доступна только для чтения");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case EFBIG:
        return QStringLiteral("файл слишком велик");
    case EISDIR:
        return QStringLiteral("на этом месте находится папка");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case EIO:
        return QStringLiteral("сбой устройства");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case EINVAL:
        return QStringLiteral("недопустимая операция");
    default:
        break;
    }
    // The number stays in the text so that an unnamed error can still be looked up: 32 gives
    // "системная ошибка 32".
    return QStringLiteral("системная ошибка %1").arg(errnum);
}

QString IoErrorText(const QString& path, const TIoError& error)
{
    // The three texts go into one arg call, which fills all the places at once. With chained
    // calls, a "%2" inside the path would be taken for a placeholder.
    return QStringLiteral("Ошибка ввода-вывода в файле %1 %2: %3.")
        .arg(QDir::toNativeSeparators(path), stepText(error.Step), IoReasonText(error.Errno));
}
