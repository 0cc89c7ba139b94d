// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/netplay.h"

#include "files/places.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace
{

// Stands in front of the network module and loads it only when serve(), connectTo() or
// openRouterPort() first needs it. Until then the settings are kept here and handed to the driver
// once it is made, and questions are answered from the remembered state or as for no connection.
// Afterwards calls go to the driver, and its events return through a table of handlers that
// re-emit them as this object's signals. A failed load leaves no driver behind, so the next such
// call tries again.
QString moduleName()
{
    return QStringLiteral(BURMONY_NETMODULE_NAME);
}

} // namespace

// An installed copy gets a single path, so it does not pick up a module from a build folder. Any
// other copy looks beside the program first, then in the build folder. cleanPath() folds the
// relative step: from /opt/app/bin, a relative part of ../lib would give /opt/app/lib.
QStringList NetModuleCandidates(const QString& programFolder, bool installed)
{
    const QDir program(programFolder);
    if (installed)
        return {QDir::cleanPath(program.filePath(QStringLiteral(BURMONY_NETMODULE_RELATIVE) + QLatin1Char('/')
            + moduleName()))};
    return {program.filePath(moduleName()),
        QDir(QStringLiteral(BURMONY_NETMODULE_BUILD_DIR)).filePath(moduleName())};
}

// The answers of a window that plays locally; what would change the
// network loads the network part and is done there.
class TNetPlay::TLocal final : public TNetDriver
{
public:
    explicit TLocal(TNetPlay& play)
        : m_play(play)
    {
    }

    // Local, or the state a test without a network assumed.
    TNetState state() const override { return m_state; }
    int listeningPort() const override { return 0; }
    std::optional<QString> serve(int port) override
    {
        if (std::optional<QString> failed = m_play.load())
            return failed;
        return m_play->serve(port);
    }
    void connectTo(const QString& host, int port) override
    {
        if (TNetDriver* driver = loaded())
            driver->connectTo(host, port);
    }
    void inviteByCode(const TInternetSettings& settings) override
    {
        if (TNetDriver* driver = loaded())
            driver->inviteByCode(settings);
    }
    void joinByCode(const QString& code, const TInternetSettings& settings) override
    {
        if (TNetDriver* driver = loaded())
            driver->joinByCode(code, settings);
    }
    void close() override { }
    void closeQuietly() override { }
    void send(const QByteArray&) override { }
    void setAnswerWait(int ms) override
    {
        if (TNetDriver* driver = loaded())
            driver->setAnswerWait(ms);
    }
    void setProofWait(int ms) override
    {
        if (TNetDriver* driver = loaded())
            driver->setProofWait(ms);
    }
    void setGamePassword(std::optional<QByteArray> password) override
    {
        // None is what a window without the network part has already.
        if (!password)
            return;
        if (TNetDriver* driver = loaded())
            driver->setGamePassword(std::move(password));
    }
    std::optional<QByteArray> gamePassword() const override { return std::nullopt; }
    void givePassword(const QByteArray&) override { }
    QStringList serverAddresses() const override { return {}; }
    void openRouterPort(int port) override
    {
        if (TNetDriver* driver = loaded())
            driver->openRouterPort(port);
    }
    void renewRouterPort() override { }
    void closeRouterPort() override { }
    bool routerPortOpen() const override { return false; }
    bool routerPortBusy() const override { return false; }
    bool routerPortUnderWay() const override { return false; }
    // With no peer there is nothing of the peer's to tell.
    void tellAway(const QString&, const QString&, bool) override { }
    bool secured() const override { return false; }
    bool sendsIdle() const override { return true; }
    // What depends on the state alone can be tried without loading the
    // network part.
    void assumeState(TNetState state) override
    {
        m_state = state;
        if (m_play.m_events.StateChanged)
            m_play.m_events.StateChanged(state);
    }

private:
    // The network part, loaded now; or nothing, the user told why.
    TNetDriver* loaded()
    {
        if (const std::optional<QString> failed = m_play.load()) {
            if (m_play.m_events.Error)
                m_play.m_events.Error(*failed);
            return nullptr;
        }
        return m_play.m_driver.get();
    }

    TNetPlay& m_play;
    TNetState m_state = TNetState::Local;
};

TNetPlay::TNetPlay()
    : m_local(std::make_unique<TLocal>(*this))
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
    const bool installed = IsInstalledCopy(programFolder);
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
        m_driver.reset(make(&m_events));
        m_module = std::move(module);
        // A state assumed beforehand goes on in the network part.
        if (const TNetState assumed = m_local->state(); assumed != TNetState::Local)
            m_driver->assumeState(assumed);
        return std::nullopt;
    }
    return QStringLiteral("Не удалось загрузить сетевую часть программы (%1)%2")
        .arg(NetModuleCandidates(programFolder, installed).join(QStringLiteral(", ")),
            reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason);
}
