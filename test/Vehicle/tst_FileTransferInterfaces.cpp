// The meta-object interfaces of the file-transfer, component-information and
// log-streaming objects: their signals, slots, invokable methods and properties in
// declared order, as the connection sequence and the QML pages bind to them.

#include <QMetaMethod>
#include <QMetaProperty>
#include <QtTest>

#include "CompInfo.h"
#include "CompInfoParam.h"
#include "ComponentInformationCache.h"
#include "ComponentInformationManager.h"
#include "FTPManager.h"
#include "MAVLinkFTPManager.h"
#include "MAVLinkLogManager.h"

namespace {

QStringList ownMethods(const QMetaObject* mo)
{
    QStringList methods;
    for (int i = mo->methodOffset(); i < mo->methodCount(); i++) {
        const QMetaMethod m = mo->method(i);
        const char* kind = m.methodType() == QMetaMethod::Signal ? "signal" : m.methodType() == QMetaMethod::Slot ? "slot" : "method";
        QStringList params;
        for (int p = 0; p < m.parameterCount(); p++) {
            params << QString::fromLatin1(m.parameterTypes().at(p)) + QLatin1Char(' ') + QString::fromLatin1(m.parameterNames().at(p));
        }
        methods << QStringLiteral("%1 %2 %3(%4)").arg(QLatin1String(kind), QLatin1String(m.typeName()), QString::fromLatin1(m.name()),
                                                     params.join(QStringLiteral(", ")));
    }
    return methods;
}

QStringList ownProperties(const QMetaObject* mo)
{
    QStringList properties;
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); i++) {
        const QMetaProperty p = mo->property(i);
        properties << QStringLiteral("%1 %2 %3%4%5").arg(QLatin1String(p.typeName()), QLatin1String(p.name()),
                                                          p.isWritable() ? QStringLiteral("rw") : QStringLiteral("r"),
                                                          p.isConstant() ? QStringLiteral(" constant") : QString(),
                                                          p.hasNotifySignal() ? QStringLiteral(" ") + QString::fromLatin1(p.notifySignal().name()) : QString());
    }
    return properties;
}

} // namespace

Q_DECLARE_METATYPE(const QMetaObject*)

class FileTransferInterfacesTest : public QObject
{
    Q_OBJECT

private slots:
    void methods_data();
    void methods();
    void properties_data();
    void properties();
    void bases_data();
    void bases();
};

void FileTransferInterfacesTest::methods_data()
{
    QTest::addColumn<const QMetaObject*>("metaObject");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("FTPManager") << &FTPManager::staticMetaObject << QStringList{
        "signal void downloadComplete(QString file, QString errorMsg)",
        "signal void commandComplete()",
        "signal void commandError(QString msg)",
        "signal void commandProgress(float value)",
        "slot void _ackOrNakTimeout()",
    };
    QTest::newRow("MAVLinkFTPManager") << &MAVLinkFTPManager::staticMetaObject << QStringList{
        "signal void listEntry(QString entry)",
        "signal void ftpCommandComplete()",
        "signal void ftpCommandProgress(float progress)",
        "signal void ftpCommandError(QString msg)",
        "slot void _ackTimeout()",
    };
    QTest::newRow("ComponentInformationManager") << &ComponentInformationManager::staticMetaObject << QStringList{
        "signal void progressUpdate(float progress)",
    };
    QTest::newRow("RequestMetaDataTypeStateMachine") << &RequestMetaDataTypeStateMachine::staticMetaObject << QStringList{
        "slot void _ftpDownloadComplete(QString file, QString errorMsg)",
        "slot void _ftpDownloadProgress(float progress)",
        "slot void _httpDownloadComplete(QString remoteFile, QString localFile, QString errorMsg)",
        "slot void _downloadCompleteJsonWorker(QString jsonFileName)",
        "slot void _jsonWorkerFinished()",
        "slot void _mavRequestMessageResult(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t failureCode, mavlink_message_t message)",
    };
    QTest::newRow("CompInfo") << &CompInfo::staticMetaObject << QStringList{};
    QTest::newRow("CompInfoParam") << &CompInfoParam::staticMetaObject << QStringList{};
    QTest::newRow("ComponentInformationCache") << &ComponentInformationCache::staticMetaObject << QStringList{};
    QTest::newRow("MAVLinkLogManager") << &MAVLinkLogManager::staticMetaObject << QStringList{
        "signal void emailAddressChanged()",
        "signal void descriptionChanged()",
        "signal void uploadURLChanged()",
        "signal void feedbackChanged()",
        "signal void enableAutoUploadChanged()",
        "signal void enableAutoStartChanged()",
        "signal void logFilesChanged()",
        "signal void selectedCountChanged()",
        "signal void uploadingChanged()",
        "signal void readyRead(QByteArray data)",
        "signal void failed()",
        "signal void succeed()",
        "signal void abortUpload()",
        "signal void logRunningChanged()",
        "signal void canStartLogChanged()",
        "signal void deleteAfterUploadChanged()",
        "signal void windSpeedChanged()",
        "signal void ratingChanged()",
        "signal void videoURLChanged()",
        "signal void publicLogChanged()",
        "signal void logFileClosed(QString logFilePath)",
        "slot void _uploadFinished()",
        "slot void _dataAvailable()",
        "slot void _uploadProgress(qlonglong bytesSent, qlonglong bytesTotal)",
        "slot void _activeVehicleChanged(Vehicle* vehicle)",
        "slot void _mavlinkLogData(Vehicle* vehicle, uint8_t target_system, uint8_t target_component, uint16_t sequence, uint8_t first_message, QByteArray data, bool acked)",
        "slot void _armedChanged(bool armed)",
        "slot void _mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle)",
        "method void uploadLog()",
        "method void deleteLog()",
        "method void cancelUpload()",
        "method void startLogging()",
        "method void stopLogging()",
    };
    QTest::newRow("MAVLinkLogFiles") << &MAVLinkLogFiles::staticMetaObject << QStringList{
        "signal void sizeChanged()",
        "signal void selectedChanged()",
        "signal void uploadingChanged()",
        "signal void progressChanged()",
        "signal void writingChanged()",
        "signal void uploadedChanged()",
    };
}

void FileTransferInterfacesTest::methods()
{
    QFETCH(const QMetaObject*, metaObject);
    QFETCH(QStringList, expected);
    QCOMPARE(ownMethods(metaObject), expected);
}

void FileTransferInterfacesTest::properties_data()
{
    QTest::addColumn<const QMetaObject*>("metaObject");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("MAVLinkLogManager") << &MAVLinkLogManager::staticMetaObject << QStringList{
        "QString emailAddress rw emailAddressChanged",
        "QString description rw descriptionChanged",
        "QString uploadURL rw uploadURLChanged",
        "QString feedback rw feedbackChanged",
        "QString videoURL rw videoURLChanged",
        "bool enableAutoUpload rw enableAutoUploadChanged",
        "bool enableAutoStart rw enableAutoStartChanged",
        "bool deleteAfterUpload rw deleteAfterUploadChanged",
        "bool publicLog rw publicLogChanged",
        "bool uploading r uploadingChanged",
        "bool logRunning r logRunningChanged",
        "bool canStartLog r canStartLogChanged",
        "QmlObjectListModel* logFiles r logFilesChanged",
        "int windSpeed rw windSpeedChanged",
        "QString rating rw ratingChanged",
    };
    QTest::newRow("MAVLinkLogFiles") << &MAVLinkLogFiles::staticMetaObject << QStringList{
        "QString name r constant",
        "uint size r sizeChanged",
        "bool selected rw selectedChanged",
        "bool uploading r uploadingChanged",
        "double progress r progressChanged",
        "bool writing r writingChanged",
        "bool uploaded r uploadedChanged",
    };
    QTest::newRow("FTPManager") << &FTPManager::staticMetaObject << QStringList{};
    QTest::newRow("MAVLinkFTPManager") << &MAVLinkFTPManager::staticMetaObject << QStringList{};
}

void FileTransferInterfacesTest::properties()
{
    QFETCH(const QMetaObject*, metaObject);
    QFETCH(QStringList, expected);
    QCOMPARE(ownProperties(metaObject), expected);
}

void FileTransferInterfacesTest::bases_data()
{
    QTest::addColumn<const QMetaObject*>("metaObject");
    QTest::addColumn<QString>("base");

    QTest::newRow("CompInfoGeneral") << &CompInfoGeneral::staticMetaObject << "CompInfo";
    QTest::newRow("CompInfoParam") << &CompInfoParam::staticMetaObject << "CompInfo";
    QTest::newRow("CompInfoEvents") << &CompInfoEvents::staticMetaObject << "CompInfo";
    QTest::newRow("CompInfoActuators") << &CompInfoActuators::staticMetaObject << "CompInfo";
    QTest::newRow("CompInfo") << &CompInfo::staticMetaObject << "QObject";
    QTest::newRow("ComponentInformationManager") << &ComponentInformationManager::staticMetaObject << "StateMachine";
    QTest::newRow("RequestMetaDataTypeStateMachine") << &RequestMetaDataTypeStateMachine::staticMetaObject << "StateMachine";
    QTest::newRow("MAVLinkLogManager") << &MAVLinkLogManager::staticMetaObject << "OrvTool";
    QTest::newRow("ComponentInformationCache") << &ComponentInformationCache::staticMetaObject << "QObject";
}

void FileTransferInterfacesTest::bases()
{
    QFETCH(const QMetaObject*, metaObject);
    QFETCH(QString, base);
    QCOMPARE(QString::fromLatin1(metaObject->superClass()->className()), base);
}

QTEST_GUILESS_MAIN(FileTransferInterfacesTest)
#include "tst_FileTransferInterfaces.moc"
