// A web server's answer as the batch run reads it: whatever bytes arrive,
// the exchange ends (complete or failed), counts no more body than was sent,
// and a body it keeps is exactly the bytes it counted.
#include "submission/httpexchange.h"
#include "fuzzqt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

QTcpServer &Server()
{
    static int argc = 1;
    static char name[] = "httpanswer_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTcpServer server;
    if (!server.isListening())
        server.listen(QHostAddress::LocalHost);
    return server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTcpServer &server = Server();
    const QByteArray answer = FuzzBytes(data, size);
    // The first byte says whether the body is kept (as a download keeps it).
    const bool keep = size > 0 && (data[0] & 1);
    QEventLoop loop;
    QTcpSocket *peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, &loop, [&] {
        peer = server.nextPendingConnection();
        peer->write(answer);
        peer->disconnectFromHost(); // the answer ends with the connection
    });
    HttpExchange exchange;
    if (keep)
        exchange.keepBody(1 << 20);
    bool finished = false;
    QObject::connect(&exchange, &HttpExchange::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    exchange.start(MakeWireRequest({"GET", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())), {}, {}}));
    loop.exec();
    FUZZ_CHECK(finished);
    FUZZ_CHECK(exchange.bodyBytes() <= qint64(size));
    if (exchange.failure() == HttpExchange::Failure::None)
        FUZZ_CHECK(exchange.status() >= 200 && exchange.status() <= 999);
    if (keep && exchange.failure() == HttpExchange::Failure::None)
        FUZZ_CHECK(exchange.body().size() == exchange.bodyBytes());
    delete peer;
    return 0;
}
