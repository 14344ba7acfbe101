// Shared main of every test executable: a QApplication (offscreen platform under ctest),
// program folders that never touch the user's own, and no network traffic beyond loopback.
#include "pgtestdb.h"
#include "testenv.h"

#include <QApplication>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Requests of Qt Network to any host but this machine go to a closed loopback port, so a
// test never reaches out (the reachability probe, web tabs); loopback servers are reached directly.
class LoopbackOnlyProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        const QString host = query.peerHostName();
        if (host == QLatin1String("localhost") || QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9)};
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenvale for PostgreSQL"));
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnlyProxyFactory);
    ::testing::InitGoogleTest(&argc, argv);
    qv::test::TempProgramFolders folders;   // every test starts from empty folders unless it makes its own
    // With a test server, this run's own test database; the run's databases go when it ends.
    const bool withServer = !qEnvironmentVariableIsEmpty("PG_TESTDB");
    try {
        if (withServer)
            qv::test::recreateDatabase(qv::test::pgServer().database);
    } catch (const std::exception &e) {
        fprintf(stderr, "cannot make the test database: %s\n", e.what());
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    try {
        if (withServer)
            qv::test::dropRunDatabases();
    } catch (const std::exception &e) {
        fprintf(stderr, "cannot drop the test databases of this run: %s\n", e.what());
        return 1;
    }
    return result;
}
