#include "OrvTemporaryFile.h"
#include "Utility/FileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {
constexpr int kMaxNameAttempts = 1000;
}

OrvTemporaryFile::OrvTemporaryFile(const QString& fileTemplate, QObject* parent)
    : QFile(parent)
    , _template(fileTemplate)
{
}

QString OrvTemporaryFile::nameFromTemplate(const QString& fileTemplate, const QString& digits)
{
    static const QString marker = QStringLiteral("XXXXXX");
    QString name = fileTemplate;
    if (name.contains(marker)) {
        name.replace(marker, digits);
    } else {
        name.append(digits);
    }
    return name;
}

bool OrvTemporaryFile::open(OpenMode openMode)
{
    if (_namedAndMade) {
        return QFile::open(openMode);
    }
    static const char kDigits[] = "0123456789";
    const QDir tempDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation));

    for (int attempt = 0; attempt < kMaxNameAttempts; attempt++) {
        QString digits;
        for (int i = 0; i < 6; i++) {
            digits.append(QLatin1Char(kDigits[QRandomGenerator::system()->generate() % 10]));
        }
        if (isOpen()) {
            close();
        }
        setFileName(tempDir.filePath(nameFromTemplate(_template, digits)));
        // Create-exclusive and readable by its owner from the start: an existing file
        // or link of that name fails here and a fresh name is drawn; there is no gap
        // between the check and the creation, nor before the rights are set.
        _namedAndMade = true;
        const bool opened = FileUtils::openPrivate(*this, openMode | QIODevice::NewOnly);
        _namedAndMade = false;
        if (opened) {
            return true;
        }
        const QFileInfo existing(fileName());
        if (!existing.exists() && !existing.isSymLink()) {
            return false; // a real error (no folder, no rights); the reason is in errorString()
        }
    }
    return false;
}
