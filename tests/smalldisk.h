// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// A folder where files can't be written, for as long as it lives: a file
// system of 64 KiB mounted on it and filled up (Full), or mounted read-only
// (ReadOnly). Mounting needs a mount namespace of the test's own
// (tests/ownmounts.sh); without one an ordinary user gets a read-only
// folder by its permissions, and `skip` says why there is none.
class TSmallDisk
{
public:
    enum class TKind { Full, ReadOnly };

    TSmallDisk(const QString& folder, TKind kind)
        : m_folder(QFile::encodeName(folder))
        , m_kind(kind)
    {
        QDir().mkpath(folder);
        if (qEnvironmentVariableIsSet("BURMONY_OWN_MOUNTS")) {
            const unsigned long flags = kind == TKind::ReadOnly ? MS_RDONLY : 0;
            if (mount("tmpfs", m_folder.constData(), "tmpfs", flags, "size=64k,mode=0777") != 0) {
                skip = QStringLiteral("no tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
            m_mounted = true;
            if (kind == TKind::Full)
                fill();
        } else if (kind == TKind::ReadOnly && geteuid() != 0) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        } else {
            skip = QStringLiteral("needs a mount namespace of its own (root, tests/ownmounts.sh)");
        }
    }
    ~TSmallDisk()
    {
        if (m_mounted)
            umount2(m_folder.constData(), MNT_DETACH);
        else if (m_kind == TKind::ReadOnly)
            QFile::setPermissions(QFile::decodeName(m_folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    QString skip;

private:
    // Writes until nothing more fits.
    void fill()
    {
        QFile filler(QFile::decodeName(m_folder) + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) > 0 && filler.flush()) {
        }
    }

    QByteArray m_folder;
    TKind m_kind;
    bool m_mounted = false;
};

// While it lives, no file of this process may grow beyond `bytes`: writes
// past that fail (as on a full disk), which no permission can stop for root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old {};
};
