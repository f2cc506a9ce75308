#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

#include "LoopbackHttpServer.h"
#include "QuillonCameraManagementController.h"
#include "VehicleApps.h"

using vehicle_apps::VehicleApps;

// The mission capture camera choice against a loopback server standing in for the
// vehicle's companion computer: its app list names the payload-manager app, which
// answers "/v0/options" and "/v0/survey-order" as each test sets them.
class QuillonCameraManagementTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsAndCurrentChoice_data();
    void listsAndCurrentChoice();
    void failureWhileTheOtherRequestIsOut();
    void saveSendsTheChoiceAndReadsItBack();
    void refusedSaveKeepsTheLists();
    void unansweredRequestsEndTheLoading();
    void noAppMeansNothingSent();

private:
    std::unique_ptr<QuillonCameraManagementController> _connect();
    static LoopbackHttpServer::Response json(const QJsonValue& value, int status = 200, int delayMs = 0);

    QSharedPointer<QNetworkAccessManager>   _nam;
    std::unique_ptr<LoopbackHttpServer>     _server;
    std::shared_ptr<VehicleApps>            _registry;
    bool                                    _appListed = true;
    LoopbackHttpServer::Response            _options;
    LoopbackHttpServer::Response            _surveyOrder;
    LoopbackHttpServer::Response            _saveAnswer;
};

LoopbackHttpServer::Response QuillonCameraManagementTest::json(const QJsonValue& value, int status, int delayMs)
{
    LoopbackHttpServer::Response response;
    response.status = status;
    response.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                    : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    response.delayMs = delayMs;
    return response;
}

void QuillonCameraManagementTest::init()
{
    _nam.reset(new QNetworkAccessManager());
    _appListed = true;
    _options = json(QJsonObject{ { "options", QJsonArray{ QJsonObject{ { "value", "rgb" }, { "label", "RGB camera" } },
                                                          QJsonObject{ { "value", "ir" }, { "label", "Thermal camera" } } } } });
    _surveyOrder = json(QJsonObject{ { "value", "ir" }, { "label", "" }, { "source", "vehicle" }, { "reboot_required", false } });
    _saveAnswer = json(QJsonObject{ { "ok", true } });
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& r) {
        if (r.path.contains("check_status")) {
            QJsonArray apps;
            if (_appListed) {
                apps.append(QJsonObject{ { "app-author", "vuz.avivarezevurov" }, { "app-name", "payload-manager-env" },
                                         { "status", "running" }, { "app-version", "1.0" }, { "settings", QJsonArray() } });
            }
            return json(apps);
        }
        if (r.path.endsWith("/v0/options")) {
            return _options;
        }
        if (r.path.endsWith("/v0/survey-order")) {
            if (r.method == "POST") {
                return _saveAnswer;
            }
            return _surveyOrder;
        }
        return json(QJsonArray());
    });
    QVERIFY(_server->isListening());
}

void QuillonCameraManagementTest::cleanup()
{
    _registry.reset();
    _server.reset();
    _nam.reset();
}

std::unique_ptr<QuillonCameraManagementController> QuillonCameraManagementTest::_connect()
{
    _registry = std::make_shared<VehicleApps>(_server->address(), QStringLiteral("v1.0"), _nam, std::chrono::milliseconds(200));
    return std::make_unique<QuillonCameraManagementController>(_registry);
}

void QuillonCameraManagementTest::listsAndCurrentChoice_data()
{
    QTest::addColumn<QJsonValue>("options");        // null: the options request fails
    QTest::addColumn<QJsonValue>("order");          // null: no survey order answer
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    const QJsonArray ab{ QJsonObject{ { "value", "a" }, { "label", "Camera A" } }, QJsonObject{ { "value", "b" }, { "label", "Camera B" } } };
    QTest::newRow("known choice, label from its option")
        << QJsonValue(QJsonObject{ { "options", ab } }) << QJsonValue(QJsonObject{ { "value", "b" }, { "label", "" } })
        << QStringList({ "Camera A", "Camera B" }) << QStringList({ "a", "b" }) << 1 << "Camera B";
    QTest::newRow("known choice with its own label")
        << QJsonValue(QJsonObject{ { "options", ab } }) << QJsonValue(QJsonObject{ { "value", "a" }, { "label", "Front" } })
        << QStringList({ "Camera A", "Camera B" }) << QStringList({ "a", "b" }) << 0 << "Front";
    QTest::newRow("custom choice")
        << QJsonValue(QJsonObject{ { "options", ab } }) << QJsonValue(QJsonObject{ { "value", "a+b" } })
        << QStringList({ "Camera A", "Camera B", "Custom: a+b" }) << QStringList({ "a", "b", "a+b" }) << 2 << "Custom: a+b";
    QTest::newRow("choice without options")
        << QJsonValue() << QJsonValue(QJsonObject{ { "value", "a" }, { "label", "Nadir" } })
        << QStringList({ "Nadir" }) << QStringList({ "a" }) << 0 << "Nadir";
    QTest::newRow("options without a choice")
        << QJsonValue(QJsonObject{ { "options", ab } }) << QJsonValue()
        << QStringList({ "Camera A", "Camera B" }) << QStringList({ "a", "b" }) << -1 << "";
}

void QuillonCameraManagementTest::listsAndCurrentChoice()
{
    QFETCH(QJsonValue, options);
    QFETCH(QJsonValue, order);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, values);
    QFETCH(int, index);
    QFETCH(QString, label);
    _options = options.isNull() ? json(QJsonObject{ { "error", "down" } }, 503) : json(options);
    _surveyOrder = order.isNull() ? json(QJsonObject{ { "error", "down" } }, 503) : json(order);
    auto controller = _connect();
    QSignalSpy available(controller.get(), &QuillonCameraManagementController::availableChanged);
    QTRY_VERIFY_WITH_TIMEOUT(controller->available(), 5000);
    QCOMPARE(available.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(controller->optionLabels(), labels, 5000);
    QCOMPARE(controller->optionValues(), values);
    QCOMPARE(controller->currentIndex(), index);
    QCOMPARE(controller->currentLabel(), label);
    QCOMPARE(controller->errorString().isEmpty(), !options.isNull() && !order.isNull());
}

// A failure while the other request is still out ends the loading at once; the later
// answer is still taken.
void QuillonCameraManagementTest::failureWhileTheOtherRequestIsOut()
{
    _options = json(QJsonObject{ { "error", "down" } }, 500);
    _surveyOrder = json(QJsonObject{ { "value", "rgb" }, { "source", "pilot" }, { "reboot_required", true } }, 200, 1000);
    auto controller = _connect();
    QTRY_VERIFY_WITH_TIMEOUT(controller->available(), 5000);
    QSignalSpy loading(controller.get(), &QuillonCameraManagementController::loadingChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->errorString().isEmpty(), 5000);
    QVERIFY(!controller->loading());
    QCOMPARE(controller->currentIndex(), -1);
    QTRY_COMPARE_WITH_TIMEOUT(controller->currentLabel(), QStringLiteral("Custom: rgb"), 5000);
    QCOMPARE(controller->source(), QStringLiteral("pilot"));
    QVERIFY(controller->rebootRequired());
    // The error stays until the next refresh, which clears it and asks again.
    QVERIFY(!controller->errorString().isEmpty());
    _options = json(QJsonObject{ { "options", QJsonArray{ QJsonObject{ { "value", "rgb" }, { "label", "RGB camera" } } } } });
    QSignalSpy error(controller.get(), &QuillonCameraManagementController::errorChanged);
    controller->refresh();
    QCOMPARE(error.count(), 1);
    QVERIFY(controller->errorString().isEmpty());
    QVERIFY(controller->loading());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 5000);
    QCOMPARE(controller->optionLabels(), QStringList({ "RGB camera" }));
    QCOMPARE(controller->currentIndex(), 0);
    // A second refresh in a row: no error to clear, the requests go again.
    const int requests = _server->requests.count();
    controller->refresh();
    QCOMPARE(error.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 5000);
    QVERIFY(_server->requests.count() >= requests + 2);
}

void QuillonCameraManagementTest::saveSendsTheChoiceAndReadsItBack()
{
    auto controller = _connect();
    QTRY_VERIFY_WITH_TIMEOUT(controller->available() && !controller->loading() && controller->currentIndex() == 1, 5000);
    _surveyOrder = json(QJsonObject{ { "value", "rgb" }, { "label", "" }, { "source", "pilot" }, { "reboot_required", true } });
    controller->save(QStringLiteral("rgb"));
    QVERIFY(controller->loading());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 5000);
    QCOMPARE(controller->currentIndex(), 0);
    QCOMPARE(controller->currentLabel(), QStringLiteral("RGB camera"));
    QVERIFY(controller->rebootRequired());
    const LoopbackHttpServer::Request* post = nullptr;
    for (const LoopbackHttpServer::Request& r : _server->requests) {
        if (r.method == "POST") {
            post = &r;
        }
    }
    QVERIFY(post);
    QVERIFY(post->path.endsWith("/v0/survey-order"));
    QCOMPARE(post->body, QByteArray(R"({"value":"rgb"})"));
}

void QuillonCameraManagementTest::refusedSaveKeepsTheLists()
{
    auto controller = _connect();
    QTRY_VERIFY_WITH_TIMEOUT(controller->available() && !controller->loading() && controller->currentIndex() == 1, 5000);
    _saveAnswer = json(QJsonObject{ { "error", "Unsupported order" } }, 400);
    controller->save(QStringLiteral("uv"));
    QTRY_COMPARE_WITH_TIMEOUT(controller->errorString(), QStringLiteral("Unsupported order"), 5000);
    QVERIFY(!controller->loading());
    QCOMPARE(controller->currentIndex(), 1);
    QCOMPARE(controller->optionValues(), QStringList({ "rgb", "ir" }));
}

// An app that never answers (here: the requests go to a port where nothing answers
// in time) must not leave the section disabled for good.
void QuillonCameraManagementTest::unansweredRequestsEndTheLoading()
{
    auto controller = _connect();
    QTRY_VERIFY_WITH_TIMEOUT(controller->available() && !controller->loading(), 5000);
    controller->setAnswerTimeoutMsecs(1500);
    _saveAnswer.status = -1;            // the POST is never answered
    QSignalSpy error(controller.get(), &QuillonCameraManagementController::errorChanged);
    controller->save(QStringLiteral("rgb"));
    QVERIFY(controller->loading());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 5000);
    QCOMPARE(controller->errorString(), QStringLiteral("Request failed"));
    QCOMPARE(error.count(), 1);
    // The next refresh works as before.
    controller->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 5000);
    QVERIFY(controller->errorString().isEmpty());
    QCOMPARE(controller->currentIndex(), 1);
}

void QuillonCameraManagementTest::noAppMeansNothingSent()
{
    _appListed = false;
    auto controller = _connect();
    QTest::qWait(800);
    QVERIFY(!controller->available());
    controller->refresh();
    controller->save(QStringLiteral("rgb"));
    QVERIFY(!controller->loading());
    for (const LoopbackHttpServer::Request& r : _server->requests) {
        QVERIFY2(!r.path.contains("/v0/"), r.path.constData());
    }
    // The app appears later: taken at the registry's next list.
    _appListed = true;
    QTRY_VERIFY_WITH_TIMEOUT(controller->available(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(controller->currentIndex(), 1, 5000);

    // Without a registry nothing happens at all.
    QuillonCameraManagementController alone(std::shared_ptr<VehicleApps>(), nullptr);
    alone.refresh();
    QVERIFY(!alone.available());
    QVERIFY(!alone.loading());
}

QTEST_GUILESS_MAIN(QuillonCameraManagementTest)
#include "tst_QuillonCameraManagement.moc"
