#pragma once

// The lines the program logs while a capture is installed (they are kept, not printed):
// their type, category and text, for tests that check what was logged and where.

#include <QList>
#include <QMessageLogContext>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

class CapturedLog
{
public:
    // Installed at once unless told otherwise (a capture made before Qt Test installs its
    // own handler is installed later, from initTestCase).
    explicit CapturedLog(bool installNow = true)
    {
        if (installNow) {
            install();
        }
    }
    ~CapturedLog() { uninstall(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // The texts of the lines of that type and category, in the order they came.
    QStringList messages(QtMsgType type, const QString& category) const
    {
        QMutexLocker locker(&_mutex);
        QStringList texts;
        for (const Line& line : _lines) {
            if (line.type == type && line.category == category) {
                texts << line.text;
            }
        }
        return texts;
    }

    // The texts of every line of the category, of any type.
    QStringList messages(const QString& category) const
    {
        QMutexLocker locker(&_mutex);
        QStringList texts;
        for (const Line& line : _lines) {
            if (line.category == category) {
                texts << line.text;
            }
        }
        return texts;
    }

    void clear()
    {
        QMutexLocker locker(&_mutex);
        _lines.clear();
    }

    void install()
    {
        if (current() != this) {
            current() = this;
            _previous = qInstallMessageHandler(&CapturedLog::_record);
        }
    }

    void uninstall()
    {
        if (current() == this) {
            qInstallMessageHandler(_previous);
            current() = nullptr;
        }
    }

private:
    struct Line {
        QtMsgType type;
        QString   category;
        QString   text;
    };

    static CapturedLog*& current()
    {
        static CapturedLog* log = nullptr;
        return log;
    }

    static void _record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (CapturedLog* log = current()) {
            QMutexLocker locker(&log->_mutex);
            log->_lines.append({ type, QString::fromLatin1(context.category ? context.category : ""), text });
        }
    }

    mutable QMutex      _mutex;
    QList<Line>         _lines;
    QtMessageHandler    _previous = nullptr;
};
