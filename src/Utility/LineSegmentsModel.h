#pragma once

#include <vector>

#include <QtCore/QAbstractListModel>
#include <QtPositioning/QGeoCoordinate>

// A list model of coordinate pairs, each a line segment, served to QML views
// under the roles "A" and "B".
class LineSegmentsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    struct LineSegment {
        QGeoCoordinate a;
        QGeoCoordinate b;
    };

    enum Roles {
        ARole = Qt::UserRole + 1,
        BRole,
    };

    explicit LineSegmentsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int addSegment(const QGeoCoordinate& a, const QGeoCoordinate& b);
    // Returns false, and changes nothing, for a row outside the model.
    bool updateSegment(int row, const QGeoCoordinate& a, const QGeoCoordinate& b);
    void removeLastNSegments(unsigned int n);
    void removeAllSegments();
    void setSegments(const LineSegment* segments, size_t count);

private:
    std::vector<LineSegment> _segments;
};
