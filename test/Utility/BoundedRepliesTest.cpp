// Every HTTP answer the station takes in is held to a size and ends in time. The shared
// clients are run here against a loopback server that never stops sending (or sends a
// byte now and then); the readers that keep their own clients have their own tests of
// the same, and a scan of the sources makes sure no request is started without a bound.

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QtTest>

#include <chrono>
#include <memory>

#include "GzipBody.h"
#include "LoopbackHttpServer.h"
#include "PeakResidentMemory.h"
#include "Utility/HttpRequestHelper.h"
#include "Utility/OrvBoundedNetworkAccess.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/OrvNetworkAccess.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps freed memory in its quarantine (256 MB by default).
constexpr qint64 kFreedButKept = 256LL * 1024 * 1024;
#else
constexpr qint64 kFreedButKept = 0;
#endif

// Far beyond any answer of the services: a reader without a bound would hold it all.
constexpr qint64 kEndlessBytes = 512LL * 1024 * 1024;

LoopbackHttpServer::Response endless(const QByteArray& encodingHeader = QByteArray())
{
    LoopbackHttpServer::Response response;
    response.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + encodingHeader + "\r\n[";
    response.streamChunk = QByteArray(64 * 1024, ' ');
    response.streamMaxBytes = kEndlessBytes;
    return response;
}

// One byte every 50 ms: never silent long enough for a transfer time-out.
LoopbackHttpServer::Response trickle()
{
    LoopbackHttpServer::Response response;
    response.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[";
    response.streamChunk = " ";
    response.streamIntervalMs = 50;
    response.streamMaxBytes = 1024 * 1024;
    return response;
}

// A few hundred kilobytes that inflate to 256 MB, sent at once as a gzip answer.
LoopbackHttpServer::Response gzipBombAnswer()
{
    LoopbackHttpServer::Response response;
    response.raw = gzipBombAnswerBytes();
    return response;
}

struct SourceFile {
    QString relative;
    QString text;
};

// The C++ sources of the station and its two libraries below @p root.
QList<SourceFile> sourceFiles(const QString& root)
{
    QList<SourceFile> files;
    for (const char* folder : { "src", "vorlink", "rtkfeed" }) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                files.append({ path.mid(root.size() + 1), QString::fromUtf8(file.readAll()) });
            }
        }
    }
    return files;
}

struct Site {
    QString file;
    int line = 0;
    QString text;
};

// The text of the function that holds @p position: up to the next line that closes a
// function at the left margin.
QString restOfFunction(const QString& source, int position)
{
    const int end = source.indexOf(QStringLiteral("\n}"), position);
    return source.mid(position, end < 0 ? -1 : end - position);
}

// Requests whose body is not held in memory but written out as it arrives, with their
// own cap and deadline, found in the rest of the function that starts them.
const QMap<QString, QString>& ownBounds()
{
    static const QMap<QString, QString> known{
        // The software update's image, to disk, capped at kMaxDownloadBytes as written.
        { QStringLiteral("src/OnlineServices/SoftwareUpdater/FileDownloaderManager.cpp"),
          QStringLiteral("_deadline.start(kDownloadDeadlineMs)") },
    };
    return known;
}

bool bounds(const QString& text)
{
    static const QRegularExpression bound(
        QStringLiteral(R"(OrvBoundedReply::limit(Size)?\s*\(|new\s+OrvBoundedReply\s*\()"));
    return bound.match(text).hasMatch();
}

} // namespace

class BoundedRepliesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyRequestIsBounded();
    void everyManagerAsksForAnswersAsTheyStand();
    void helperAnswersAreCut_data();
    void helperAnswersAreCut();
    void helperAnswerWithinTheCapIsTaken();
    void boundedAccessCutsEveryReply_data();
    void boundedAccessCutsEveryReply();
    void hostileAnswersFailWithinBounds_data();
    void hostileAnswersFailWithinBounds();
    void answerAsItStandsIsTaken();

private:
    static QList<Site> unboundedRequests(const QString& root, int* sites);
    static QList<Site> plainManagers(const QString& root);
};

// A request is started on a network access manager (get, post, put, deleteResource,
// sendCustomRequest) and bounded in the rest of the same function, or handed straight
// to a function of the same file that bounds it (a "_track" or "hold"); a network access
// manager handed to code of another library (an OAuth flow) is a bounded one.
QList<Site> BoundedRepliesTest::unboundedRequests(const QString& root, int* sites)
{
    static const QRegularExpression request(QStringLiteral(
        R"(\b([A-Za-z_][A-Za-z0-9_]*)\s*(?:->|\.)\s*(get|post|put|deleteResource|sendCustomRequest)\s*\()"));
    static const QRegularExpression networkName(QStringLiteral("(?i)(nam|network|manager|access)$"));
    static const QRegularExpression callee(QStringLiteral(R"(\b([A-Za-z_][A-Za-z0-9_]*)\s*$)"));
    static const QRegularExpression assignment(QStringLiteral(R"(([A-Za-z_][A-Za-z0-9_]*)\s*=\s*[^=]*$)"));
    QList<Site> unbounded;
    *sites = 0;
    for (const SourceFile& sourceFile : sourceFiles(root)) {
        const QString& source = sourceFile.text;
        if (!source.contains(QLatin1String("QNetwork"))) {
            continue;
        }
        const QString& relative = sourceFile.relative;
        auto report = [&](int position) {
            const int lineStart = source.lastIndexOf(QLatin1Char('\n'), position) + 1;
            const int lineEnd = source.indexOf(QLatin1Char('\n'), position);
            unbounded.append({ relative, source.left(position).count(QLatin1Char('\n')) + 1,
                               source.mid(lineStart, lineEnd - lineStart).trimmed() });
        };
        for (auto match = request.globalMatch(source); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            if (!networkName.match(m.captured(1)).hasMatch()) {
                continue;
            }
            // The rest of the call's line up to the first "(" tells a request apart
            // from other lists' get(i).
            const QString after = source.mid(m.capturedEnd(), 40);
            if (m.captured(2) == QLatin1String("get") && QRegularExpression(QStringLiteral(R"(^\s*(\)|[0-9]|i\b|j\b|index\b))")).match(after).hasMatch()) {
                continue;
            }
            ++*sites;
            const QString rest = restOfFunction(source, m.capturedEnd());
            if (bounds(rest) || (ownBounds().contains(relative) && rest.contains(ownBounds().value(relative)))) {
                continue;
            }
            // Handed to a function of this file that bounds it: the call the request
            // is an argument of, or a later call with the variable it was put in.
            QStringList handlers;
            const QString statement = source.mid(source.lastIndexOf(QLatin1Char('\n'), m.capturedStart()) + 1,
                                                 m.capturedStart() - source.lastIndexOf(QLatin1Char('\n'), m.capturedStart()) - 1);
            int depth = 0;
            for (int i = statement.size() - 1; i >= 0; --i) {
                if (statement[i] == QLatin1Char(')')) {
                    ++depth;
                } else if (statement[i] == QLatin1Char('(') && depth-- == 0) {
                    const QRegularExpressionMatch w = callee.match(statement.left(i));
                    if (w.hasMatch()) {
                        handlers << w.captured(1);
                    }
                    break;
                }
            }
            const QRegularExpressionMatch assigned = assignment.match(statement);
            if (assigned.hasMatch()) {
                const QRegularExpression laterCall(QStringLiteral(R"(\b([A-Za-z_][A-Za-z0-9_]*)\s*\(\s*%1\b)")
                                                       .arg(QRegularExpression::escape(assigned.captured(1))));
                for (auto call = laterCall.globalMatch(restOfFunction(source, m.capturedEnd())); call.hasNext();) {
                    handlers << call.next().captured(1);
                }
            }
            bool handed = false;
            for (const QString& handler : handlers) {
                const int definition = source.indexOf(QStringLiteral("::%1(").arg(handler));
                handed = handed || (definition >= 0 && bounds(restOfFunction(source, definition)));
            }
            if (handed) {
                continue;
            }
            report(m.capturedStart());
        }
        const int handedOver = source.indexOf(QLatin1String("_oauth2.setNetworkAccessManager("));
        if (handedOver >= 0 && !source.contains(QLatin1String("new OrvBoundedNetworkAccess("))) {
            report(handedOver);
        }
    }
    return unbounded;
}

void BoundedRepliesTest::everyRequestIsBounded()
{
    int sites = 0;
    const QList<Site> unbounded = unboundedRequests(QStringLiteral(SKYLOOM_SOURCE_DIR), &sites);
    for (const Site& site : unbounded) {
        qWarning().noquote() << QStringLiteral("%1:%2: request without a size and time bound: %3").arg(site.file).arg(site.line).arg(site.text);
    }
    QVERIFY2(unbounded.isEmpty(), qPrintable(QStringLiteral("%1 requests without a size and time bound (listed above)").arg(unbounded.size())));
    // The scan sees the requests at all (the shared helper, the vehicle apps, the map
    // tiles, the cloud services and the rest): a pattern that matched nothing would pass.
    QVERIFY2(sites >= 40, qPrintable(QStringLiteral("only %1 requests found").arg(sites)));
}

// Qt inflates an answer on its own, without a bound, whenever it chose the request's
// Accept-Encoding itself: every access manager the station makes is an OrvNetworkAccess
// (or made from one), which chooses it.
QList<Site> BoundedRepliesTest::plainManagers(const QString& root)
{
    static const QRegularExpression made(QStringLiteral(
        R"(new\s+QNetworkAccessManager\b|QNetworkAccessManager>::create\b|make_(shared|unique)<QNetworkAccessManager>)"
        R"(|^[ \t]*(static\s+|mutable\s+)?QNetworkAccessManager\s+[A-Za-z_]\w*\s*[;({=]|\bpublic\s+QNetworkAccessManager\b)"),
        QRegularExpression::MultilineOption);
    QList<Site> plain;
    for (const SourceFile& file : sourceFiles(root)) {
        if (file.relative == QLatin1String("src/Utility/OrvNetworkAccess.h")) {
            continue;
        }
        for (auto match = made.globalMatch(file.text); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            plain.append({ file.relative, file.text.left(m.capturedStart()).count(QLatin1Char('\n')) + 1, m.captured().trimmed() });
        }
    }
    return plain;
}

void BoundedRepliesTest::everyManagerAsksForAnswersAsTheyStand()
{
    const QList<Site> plain = plainManagers(QStringLiteral(SKYLOOM_SOURCE_DIR));
    for (const Site& site : plain) {
        qWarning().noquote() << QStringLiteral("%1:%2: network access manager that lets Qt inflate answers: %3").arg(site.file).arg(site.line).arg(site.text);
    }
    QVERIFY2(plain.isEmpty(), qPrintable(QStringLiteral("%1 plain network access managers (listed above)").arg(plain.size())));
    // The pattern finds what it looks for.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("src/X")));
    QFile probe(root.filePath(QStringLiteral("src/X/Probe.h")));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.write("class A : public QNetworkAccessManager {};\nstruct B {\n    QNetworkAccessManager _network;\n};\n"
                "auto* c = new QNetworkAccessManager(this);\nQNetworkAccessManager* d = nullptr;\n");
    probe.close();
    QCOMPARE(plainManagers(root.path()).size(), 3);
}

void BoundedRepliesTest::helperAnswersAreCut_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<qint64>("cap");
    QTest::newRow("get") << "GET" << HttpRequestHelper::kDefaultMaxReplyBytes;
    QTest::newRow("post") << "POST" << HttpRequestHelper::kDefaultMaxReplyBytes;
    QTest::newRow("authorised put") << "PUT" << HttpRequestHelper::kDefaultMaxReplyBytes;
    QTest::newRow("get, larger cap") << "GET" << qint64(8 * 1024 * 1024);
}

// The helper behind the Wi-Fi controller, radio pairing, the NTRIP credentials, the
// online service, the vehicle information and the delivery missions.
void BoundedRepliesTest::helperAnswersAreCut()
{
    QFETCH(QString, method);
    QFETCH(qint64, cap);
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return endless(); });
    HttpRequestHelper helper(QStringLiteral("test/app"));
    helper.setMaxReplyBytes(cap);
    int calls = 0;
    bool ok = true;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    auto callback = [&](QNetworkReply* reply) {
        ++calls;
        ok = HttpRequestHelper::replyIsOk(reply);
        error = reply->error();
    };
    const qint64 peakBefore = peakResidentBytes();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Reply refused: larger than %1 bytes").arg(cap)));
    const QString url = server.url(QStringLiteral("/answer"));
    // A deadline far beyond the transfer: only the size can end it.
    if (method == QLatin1String("GET")) {
        helper.getRequest(url, callback, true, 600000);
    } else if (method == QLatin1String("POST")) {
        helper.postRequest(url, "{}", callback, true, 600000);
    } else {
        helper.authPutRequest(url, "{}", callback, QStringLiteral("token"), true, 600000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 120000);
    QVERIFY(!ok);
    QCOMPARE(error, QNetworkReply::OperationCanceledError);
    QVERIFY2(peakResidentBytes() - peakBefore < 8 * cap + kFreedButKept,
             qPrintable(QStringLiteral("peak grew by %1 bytes").arg(peakResidentBytes() - peakBefore)));
}

void BoundedRepliesTest::helperAnswerWithinTheCapIsTaken()
{
    const QByteArray body = "[" + QByteArray(HttpRequestHelper::kDefaultMaxReplyBytes - 2, ' ') + "]";
    LoopbackHttpServer server([body](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{ 200, body }; });
    HttpRequestHelper helper(QStringLiteral("test/app"));
    int calls = 0;
    bool ok = false;
    QByteArray received;
    helper.getRequest(server.url(QStringLiteral("/answer")), [&](QNetworkReply* reply) {
        ++calls;
        ok = HttpRequestHelper::replyIsOk(reply);
        received = reply->readAll();
    }, true, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 60000);
    QVERIFY(ok);
    QCOMPARE(received, body);
}

void BoundedRepliesTest::boundedAccessCutsEveryReply_data()
{
    QTest::addColumn<bool>("trickling");
    QTest::addColumn<QString>("warning");
    QTest::newRow("endless") << false << "Reply refused: larger than 1048576 bytes";
    QTest::newRow("trickling") << true << "Reply did not finish within 1 seconds";
}

// The access manager of the OAuth flow, whose requests the flow itself starts.
void BoundedRepliesTest::boundedAccessCutsEveryReply()
{
    QFETCH(bool, trickling);
    QFETCH(QString, warning);
    LoopbackHttpServer server([trickling](const LoopbackHttpServer::Request&) { return trickling ? trickle() : endless(); });
    OrvBoundedNetworkAccess access(1024 * 1024, std::chrono::seconds(1));
    access.setTransferTimeout(60000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    std::unique_ptr<QNetworkReply> reply(access.post(QNetworkRequest(QUrl(server.url(QStringLiteral("/oauth/token")))), QByteArray("grant")));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QCOMPARE(OrvBoundedReply::sizeLimitOf(reply.get()), qint64(1024 * 1024));
}

void BoundedRepliesTest::hostileAnswersFailWithinBounds_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("encoding");
    // The ways the station reads an answer: the request helper (Wi-Fi, radio pairing,
    // NTRIP credentials, online service, vehicle information, deliveries), the sign-in
    // flow's access manager, a reply left to its handler (vehicle apps and their registry,
    // device information, task monitor and the other clients of the shared manager) and
    // a download that inflates on its own (bulletins, cloud status, files, map tiles).
    const QList<QPair<QString, QByteArray>> readers{
        { QStringLiteral("request helper"), "identity" },
        { QStringLiteral("sign-in access"), "identity" },
        { QStringLiteral("handler reads"), "identity" },
        { QStringLiteral("download"), "gzip, deflate" },
    };
    for (const auto& reader : readers) {
        for (const char* answer : { "gzip bomb", "endless", "trickle" }) {
            QTest::newRow(qPrintable(reader.first + QStringLiteral(", ") + QLatin1String(answer)))
                << reader.first << QString::fromLatin1(answer) << reader.second;
        }
    }
}

// A vehicle computer (or a cloud) that answers with a gzip bomb, without end or a byte at
// a time: every reader sees a failed request, and the process never holds more than a
// small multiple of the cap, also while Qt takes the answer in.
void BoundedRepliesTest::hostileAnswersFailWithinBounds()
{
    QFETCH(QString, reader);
    QFETCH(QString, answer);
    QFETCH(QByteArray, encoding);
    constexpr qint64 cap = 1024 * 1024;
    constexpr int deadlineMs = 3000;
    LoopbackHttpServer server([answer](const LoopbackHttpServer::Request&) {
        return answer == QLatin1String("gzip bomb") ? gzipBombAnswer() : answer == QLatin1String("endless") ? endless() : trickle();
    });
    gzipBombAnswer(); // made before the peak starts over
    const QUrl url(server.url(QStringLiteral("/api/sysinfo/v1.0/device")));
    QVERIFY(restartPeakResident());
    const qint64 before = processStatusKb("VmRSS:") * 1024;

    bool done = false;
    bool failed = false;
    HttpRequestHelper helper(QStringLiteral("test/app"));
    OrvBoundedNetworkAccess signIn(cap, std::chrono::milliseconds(deadlineMs));
    OrvNetworkAccess shared;
    if (reader == QLatin1String("request helper")) {
        helper.getRequest(url.toString(), [&](QNetworkReply* reply) {
            done = true;
            failed = !HttpRequestHelper::replyIsOk(reply);
        }, true, deadlineMs);
    } else {
        QNetworkReply* reply = nullptr;
        if (reader == QLatin1String("sign-in access")) {
            reply = signIn.post(QNetworkRequest(url), QByteArray("grant"));
        } else if (reader == QLatin1String("handler reads")) {
            reply = shared.get(QNetworkRequest(url));
            OrvBoundedReply::limit(reply, cap, std::chrono::milliseconds(deadlineMs));
        } else {
            QNetworkRequest request(url);
            OrvBoundedReply::prepareRequest(request);
            reply = shared.get(request);
            new OrvBoundedReply(reply, cap, std::chrono::milliseconds(deadlineMs));
        }
        reply->setParent(&shared);
        connect(reply, &QNetworkReply::finished, this, [&, reply]() {
            done = true;
            OrvBoundedReply* bounded = OrvBoundedReply::of(reply);
            if (bounded) {
                bounded->drain();
            }
            failed = reply->error() != QNetworkReply::NoError || (bounded && bounded->failed());
        });
    }
    QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
    QVERIFY(failed);
    QVERIFY(!server.requests.isEmpty());
    QCOMPARE(server.requests.first().headers.value("accept-encoding"), encoding);
    const qint64 growth = processStatusKb("VmHWM:") * 1024 - before;
    QVERIFY2(growth < 32 * cap + kFreedButKept, qPrintable(QStringLiteral("peak grew by %1 bytes").arg(growth)));
}

// A sound answer of the vehicle computer still comes through the shared manager.
void BoundedRepliesTest::answerAsItStandsIsTaken()
{
    LoopbackHttpServer::Response answer;
    answer.body = R"({"device": "vc", "release": "2.4.0"})";
    LoopbackHttpServer server([answer](const LoopbackHttpServer::Request&) { return answer; });
    const QByteArray& body = answer.body;
    OrvNetworkAccess shared;
    std::unique_ptr<QNetworkReply> reply(shared.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/api/sysinfo/v1.0/device"))))));
    OrvBoundedReply::limit(reply.get(), 1024 * 1024, std::chrono::seconds(60));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), body);
}

QTEST_GUILESS_MAIN(BoundedRepliesTest)
#include "BoundedRepliesTest.moc"
