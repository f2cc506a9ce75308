#pragma once

#include <QFile>
#include <QString>

/// A file in the user's temporary folder, named from a template when it is opened:
/// every "XXXXXX" in the template becomes the same six random digits (or they are
/// appended). Unlike QTemporaryFile it stays on disk after close and destruction.
/// The file is created exclusively (never an existing name or a planted link) and
/// readable by its owner only.
class OrvTemporaryFile : public QFile
{
    Q_OBJECT
public:
    OrvTemporaryFile(const QString& fileTemplate, QObject* parent = nullptr);

    bool open(OpenMode openMode = ReadWrite) override;

    /// The name the template gives for @p digits.
    static QString nameFromTemplate(const QString& fileTemplate, const QString& digits);

private:
    QString _template;
    // The private open below opens the file through open() again once it has made it.
    bool _namedAndMade = false;
};
