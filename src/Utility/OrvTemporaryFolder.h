#pragma once

#include <QString>
#include <QTemporaryDir>

// A folder of the program's own in the temporary folder, for files that live only while
// something works on them (a file coming over a vehicle link, say). It goes with its
// owner. Owners are not always destroyed on the way out of the program, so the program's
// exit removes every such folder still there: unfinished work leaves nothing behind.
class OrvTemporaryFolder
{
public:
    // In the temporary folder, named after the application ("<name>-XXXXXX").
    OrvTemporaryFolder();
    ~OrvTemporaryFolder();

    OrvTemporaryFolder(const OrvTemporaryFolder&) = delete;
    OrvTemporaryFolder& operator=(const OrvTemporaryFolder&) = delete;

    bool    isValid() const                         { return _dir.isValid(); }
    QString path() const                            { return _dir.path(); }
    QString filePath(const QString& name) const     { return _dir.filePath(name); }
    QString errorString() const                     { return _dir.errorString(); }

    // Removes every folder of this kind that still exists, whoever holds it; returns how
    // many there were. The program's exit calls it.
    static int removeAll();

private:
    void _register();
    void _unregister();

    QTemporaryDir _dir;
};
