#pragma once

#include <QQuickItem>
#include <QStringList>

// Stand-ins for the items a setup page hands its controller: a log with append(),
// a progress value and a help text. Buttons are plain items (their enabled state).
class PageItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(double  value MEMBER value)
    Q_PROPERTY(QString text  MEMBER text)

public:
    Q_INVOKABLE void append(const QString& line) { lines << line; }

    QStringList lines;
    double      value = -1;
    QString     text;
};
