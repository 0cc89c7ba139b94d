// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/netplay.h"

#include "files/places.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace
{

QString moduleName()
{
    return QStringLiteral(BURMONY_NETMODULE_NAME);
}

} // namespace

QStringList NetModuleCandidates(const QString& programFolder, bool installed)
{
    const QDir program(programFolder);
    if (installed)
        return {QDir::cleanPath(program.filePath(QStringLiteral(BURMONY_NETMODULE_RELATIVE) + QLatin1Char('/')
            + moduleName()))};
    return {program.filePath(moduleName()),
        QDir(QStringLiteral(BURMONY_NETMODULE_BUILD_DIR)).filePath(moduleName())};
}

TNetPlay::TNetPlay(QObject* parent)
    : QObject(parent)
{
}

TNetPlay::~TNetPlay()
{
    // The driver goes before its module.
    m_driver.reset();
}

std::optional<QString> TNetPlay::load()
{
    if (m_driver)
        return std::nullopt;
    const QString programFolder = QCoreApplication::applicationDirPath();
    const bool installed = IsInstalledCopy(programFolder,
        QString::fromUtf8(BURMONY_INSTALL_FOLDERS).split(QLatin1Char(':'), Qt::SkipEmptyParts));
    QString reason;
    for (const QString& path : NetModuleCandidates(programFolder, installed)) {
        if (!QFileInfo::exists(path))
            continue;
        auto module = std::make_unique<QLibrary>(path);
        const auto make = reinterpret_cast<TMakeNetDriver>(module->resolve(kMakeNetDriverName));
        if (!make) {
            reason = module->errorString();
            continue;
        }
        m_events = std::make_unique<TNetDriverEvents>();
        TNetDriverEvents& e = *m_events;
        e.StateChanged = [this](TNetState s) { emit stateChanged(s); };
        e.ClientConnected = [this](const QString& a) { emit clientConnected(a); };
        e.ClientDisconnected = [this](const QString& a) { emit clientDisconnected(a); };
        e.Connected = [this](const QString& a) { emit connected(a); };
        e.Disconnected = [this](const QString& a) { emit disconnected(a); };
        e.MessagesReceived = [this](const QList<TPeerMessage>& m) { emit messagesReceived(m); };
        e.Notice = [this](const QString& t) { emit notice(t); };
        e.Tally = [this](TTally kind, const QString& t) { emit tally(kind, t); };
        e.Error = [this](const QString& t) { emit error(t); };
        e.PasswordRequested = [this] { emit passwordRequested(); };
        e.RouterPortOpened = [this](const QString& a) { emit routerPortOpened(a); };
        e.RouterPortFailed = [this](const QString& r) { emit routerPortFailed(r); };
        m_driver.reset(make(m_events.get()));
        m_module = std::move(module);
        if (m_answerWaitMs >= 0)
            m_driver->setAnswerWait(m_answerWaitMs);
        if (m_proofWaitMs >= 0)
            m_driver->setProofWait(m_proofWaitMs);
        m_driver->setGamePassword(m_password);
        return std::nullopt;
    }
    return QStringLiteral("Не удалось загрузить сетевую часть программы (%1)%2")
        .arg(NetModuleCandidates(programFolder, installed).join(QStringLiteral(", ")),
            reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason);
}

TNetState TNetPlay::state() const
{
    return m_driver ? m_driver->state() : m_state;
}

int TNetPlay::clientCount() const
{
    if (m_driver)
        return m_driver->clientCount();
    return m_state == TNetState::ServingClient ? 1 : 0;
}

int TNetPlay::listeningPort() const
{
    return m_driver ? m_driver->listeningPort() : 0;
}

std::optional<QString> TNetPlay::serve(int port)
{
    if (std::optional<QString> failed = load())
        return failed;
    return m_driver->serve(port);
}

void TNetPlay::connectTo(const QString& host, int port)
{
    if (std::optional<QString> failed = load()) {
        emit error(*failed);
        return;
    }
    m_driver->connectTo(host, port);
}

void TNetPlay::close()
{
    if (m_driver)
        m_driver->close();
    else if (m_state != TNetState::Local)
        assumeState(TNetState::Local);
}

void TNetPlay::closeQuietly()
{
    if (m_driver)
        m_driver->closeQuietly();
    m_state = TNetState::Local;
}

void TNetPlay::send(const QByteArray& bytes)
{
    if (m_driver)
        m_driver->send(bytes);
}

void TNetPlay::settlePeerMove(bool made)
{
    if (m_driver)
        m_driver->settlePeerMove(made);
}

void TNetPlay::setAnswerWait(int ms)
{
    m_answerWaitMs = ms;
    if (m_driver)
        m_driver->setAnswerWait(ms);
}

void TNetPlay::setProofWait(int ms)
{
    m_proofWaitMs = ms;
    if (m_driver)
        m_driver->setProofWait(ms);
}

void TNetPlay::setGamePassword(std::optional<QByteArray> password)
{
    m_password = password;
    if (m_driver)
        m_driver->setGamePassword(std::move(password));
}

std::optional<QByteArray> TNetPlay::gamePassword() const
{
    return m_driver ? m_driver->gamePassword() : m_password;
}

void TNetPlay::givePassword(const QByteArray& password)
{
    m_password = password;
    if (m_driver)
        m_driver->givePassword(password);
}

QStringList TNetPlay::serverAddresses() const
{
    return m_driver ? m_driver->serverAddresses() : QStringList();
}

void TNetPlay::openRouterPort(int port)
{
    if (!load())
        m_driver->openRouterPort(port);
}

void TNetPlay::renewRouterPort()
{
    if (m_driver)
        m_driver->renewRouterPort();
}

void TNetPlay::closeRouterPort()
{
    if (m_driver)
        m_driver->closeRouterPort();
}

bool TNetPlay::routerPortOpen() const
{
    return m_driver && m_driver->routerPortOpen();
}

bool TNetPlay::routerPortBusy() const
{
    return m_driver && m_driver->routerPortBusy();
}

bool TNetPlay::routerPortUnderWay() const
{
    return m_driver && m_driver->routerPortUnderWay();
}

bool TNetPlay::secured() const
{
    return m_driver && m_driver->secured();
}

bool TNetPlay::sendsIdle() const
{
    return !m_driver || m_driver->sendsIdle();
}

void TNetPlay::assumeState(TNetState state)
{
    if (m_driver) {
        m_driver->assumeState(state);
        return;
    }
    m_state = state;
    emit stateChanged(state);
}
