#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

// The unscheduled-maintenance report the operator is writing on the cloud page: a
// short summary and free notes, sent to the cloud as {"name", "description"}.
class UnscheduledMaintenance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString summary READ summary WRITE setSummary NOTIFY summaryChanged)
    Q_PROPERTY(QString notes   READ notes   WRITE setNotes   NOTIFY notesChanged)

public:
    explicit UnscheduledMaintenance(QObject* parent = nullptr);

    QString summary() const { return _summary; }
    QString notes() const   { return _notes; }
    void setSummary(const QString& summary);
    void setNotes(const QString& notes);

    QJsonObject toJson() const;
    QByteArray toByteArray() const;

    Q_INVOKABLE void reset();

signals:
    void summaryChanged();
    void notesChanged();

private:
    QString _summary;
    QString _notes;
};
