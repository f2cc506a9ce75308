#pragma once

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <memory>
#include <vector>

// One Wi-Fi network as the vehicle's Wi-Fi service reports it.
class WifiModelItem
{
    Q_GADGET

public:
    WifiModelItem(bool inUse, const QString& security, int signal, const QString& ssid, const QString& psk)
        : _inUse(inUse), _security(security), _signal(signal), _ssid(ssid), _psk(psk)
    {
    }

    bool    inUse() const    { return _inUse; }
    QString security() const { return _security; }
    int     signal() const   { return _signal; }
    QString ssid() const     { return _ssid; }
    QString psk() const      { return _psk; }

    // Each returns true only when the value changed.
    bool setInUse(bool inUse)                 { return _set(_inUse, inUse); }
    bool setSecurity(const QString& security) { return _set(_security, security); }
    bool setSignal(int signal)                { return _set(_signal, signal); }
    bool setSsid(const QString& ssid)         { return _set(_ssid, ssid); }
    bool setPsk(const QString& psk)           { return _set(_psk, psk); }

private:
    template<typename T>
    static bool _set(T& field, const T& value)
    {
        if (field == value) {
            return false;
        }
        field = value;
        return true;
    }

    bool    _inUse = false;
    QString _security;
    int     _signal = 0;
    QString _ssid;
    QString _psk;
};

// The networks of one list (seen by the station, known profiles, or the access
// point's own), each row owned by the model.
class WifiModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles { InUseRole = Qt::UserRole, SecurityRole, SignalRole, SsidRole, PskRole };

    explicit WifiModel(QObject* parent = nullptr);
    ~WifiModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    void append(WifiModelItem* item);
    bool remove(const QModelIndex& index);
    void clear();
    QModelIndex findBySsid(const QString& ssid) const;
    QModelIndex findInUse() const;
    bool isIndexValid(const QModelIndex& index) const;

private:
    std::vector<std::unique_ptr<WifiModelItem>> _items;
};

// Orders a Wi-Fi list for display: networks in use first, then the stronger
// signal, then the name without regard to case.
class WifiSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
