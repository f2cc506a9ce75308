/*
 * Offers a slider the values around a fact's current one, in even steps up to the fact's limits.
 * resetInitialValue reads the fact, works out the step and the number of rows on either side, and
 * announces the rows to the views. data() then computes each value from its row number, with a
 * text marker in the first and last row.
 */
#include "FactValueSliderListModel.h"

#include "Fact.h"

#include <QtQml/QQmlEngine>

#include <cmath>

const int FactValueSliderListModel::_valueRole = Qt::UserRole;

namespace {
constexpr int kMaxRowsEachSide = 100;

// Halves go upwards, for negative numbers too: 2.5 gives 3, -2.5 gives -2.
double roundHalfUp(double value)
{
    return std::floor(value + 0.5);
}
} // namespace

FactValueSliderListModel::FactValueSliderListModel(Fact& fact, QObject* parent)
    : QAbstractListModel(parent)
    , _fact(fact)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

FactValueSliderListModel::~FactValueSliderListModel() = default;

double FactValueSliderListModel::_valueAtPrecision(double value, int precision)
{
    if (value >= 1000.0) {
        return roundHalfUp(value);
    }
    // An unknown precision (negative) shows whole numbers rather than tens.
    const double scale = std::pow(10.0, std::max(precision, 0));
    return roundHalfUp(value * scale) / scale;
}

// Whole steps that fit in the distance, at most 100. A missing limit (NaN) or an infinite one also
// gives 100, so the list stays finite.
static int rowsToLimit(double distance, double increment)
{
    if (std::isnan(distance) || std::isnan(increment)) {
        return kMaxRowsEachSide;
    }
    const double rows = std::trunc(distance / increment);
    if (rows > kMaxRowsEachSide) {
        return kMaxRowsEachSide;
    }
    return static_cast<int>(rows);
}

int FactValueSliderListModel::resetInitialValue()
{
    const double factValue = _fact.cookedValue().toDouble();
    // Zero is left out of the shortcut because it is also the starting state: a fact at 0 must
    // still get its rows built.
    if ((_initialValue != 0 || std::isnan(_initialValue)) && factValue == _initialValue) {
        return _initialRow;
    }

    // The old rows go before the start value and step change, so no view asks for them with the
    // new numbers.
    if (_rowCount > 0) {
        beginRemoveRows(QModelIndex(), 0, _rowCount - 1);
        _rowCount = 0;
        endRemoveRows();
    }

    _initialValue = factValue;
    _initialValueAtPrecision = _valueAtPrecision(_initialValue, _fact.decimalPlaces());

    if (_fact.metaData()) {
        double rawIncrement = _fact.rawIncrement();
        if (std::isnan(rawIncrement) || rawIncrement < 1.0) {
            rawIncrement = 1.0;
        }
        // The step is at least 1 and whole in displayed units: a raw 1 m shown in feet is 3.28 and
        // becomes 3.
        const double cooked = _fact.metaData()->rawTranslator()(QVariant(rawIncrement)).toDouble();
        _increment = std::max(1.0, roundHalfUp(cooked));
    }

    _rowsBelow = rowsToLimit(std::fabs(_fact.cookedMin().toDouble() - _initialValue), _increment);
    _rowsAbove = rowsToLimit(std::fabs(_fact.cookedMax().toDouble() - _initialValue), _increment);
    _initialRow = _rowsBelow + 1;

    // Two marker rows and the current value join the steps. Value 50, limits 2 and 121, step 1: 48
    // below and 71 above, so the last index is 121, the count 122 and the initial row 49.
    beginInsertRows(QModelIndex(), 0, _rowsBelow + _rowsAbove + 2);
    _rowCount = _rowsBelow + _rowsAbove + 3;
    endInsertRows();

    emit initialValueAtPrecisionChanged();
    return _initialRow;
}

int FactValueSliderListModel::rowCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return _rowCount;
}

QVariant FactValueSliderListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || index.column() < 0 || role != _valueRole) {
        return QVariant();
    }
    if (row == 0) {
        return QStringLiteral(">>>");
    }
    if (row == _rowCount - 1) {
        return QStringLiteral("<<<");
    }
    const double value = _initialValue + (row - _initialRow) * _increment;
    return QVariant(_valueAtPrecision(value, std::min(_fact.decimalPlaces(), 1)));
}

QHash<int, QByteArray> FactValueSliderListModel::roleNames() const
{
    QHash<int, QByteArray> hash;
    hash[_valueRole] = "value";
    return hash;
}

double FactValueSliderListModel::valueAtModelIndex(int index)
{
    // A marker row holds text that is no number, so it gives 0 here.
    return data(createIndex(index, 0), _valueRole).toDouble();
}
