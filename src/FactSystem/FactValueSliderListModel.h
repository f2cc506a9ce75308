/*
 * A list model that stores no values: they are worked out on request from the start value, step
 * and row counts. It has no rows until resetInitialValue has been called.
 */
#pragma once

#include <QtCore/QAbstractListModel>

class Fact;

/// Candidate values around a fact's current value at a fixed step, for slider controls.
class FactValueSliderListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(double initialValueAtPrecision READ initialValueAtPrecision NOTIFY initialValueAtPrecisionChanged)

public:
    explicit FactValueSliderListModel(Fact& fact, QObject* parent = nullptr);
    ~FactValueSliderListModel() override;

    Q_INVOKABLE int resetInitialValue();
    Q_INVOKABLE double valueAtModelIndex(int index);
    Q_INVOKABLE void setInitialValue(double initialVal) { _initialValue = initialVal; }

    double initialValueAtPrecision() const { return _initialValueAtPrecision; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void initialValueAtPrecisionChanged();

private:
    static double _valueAtPrecision(double value, int precision);

    // Not owned: the fact must outlive the model, since data() still asks it for its decimal
    // places.
    Fact& _fact;
    int _rowCount = 0;
    int _initialRow = 0;
    int _rowsBelow = 0;
    int _rowsAbove = 0;
    double _initialValue = 0;
    double _initialValueAtPrecision = 0;
    // Divides the distance to the limits, so it must not be zero; resetInitialValue keeps it at 1
    // or more.
    double _increment = 1.0;

    static const int _valueRole;
};
