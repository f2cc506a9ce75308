/*
 * Holds the two texts of a report, signals a change just when a text really differs, and turns
 * both into a JSON object or its indented bytes.
 */
#include "UnscheduledMaintenance.h"

#include <QJsonDocument>

UnscheduledMaintenance::UnscheduledMaintenance(QObject* parent)
    : QObject(parent)
{
}

void UnscheduledMaintenance::setSummary(const QString& summary)
{
    if (summary != _summary) {
        _summary = summary;
        emit summaryChanged();
    }
}

void UnscheduledMaintenance::setNotes(const QString& notes)
{
    if (notes != _notes) {
        _notes = notes;
        emit notesChanged();
    }
}

QJsonObject UnscheduledMaintenance::toJson() const
{
    return QJsonObject{ { QStringLiteral("name"), _summary }, { QStringLiteral("description"), _notes } };
}

QByteArray UnscheduledMaintenance::toByteArray() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

// Goes through the setters, so a text that is already empty sends no signal.
void UnscheduledMaintenance::reset()
{
    setNotes(QString());
    setSummary(QString());
}
