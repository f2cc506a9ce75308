#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>

// The list model through which the program's object lists reach QML. Rows are
// plain QObject pointers; the model owns only those made with it as their parent.
// It collects the dirty state of its members and relays their anyFactChanged signal.
class QmlObjectListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool dirty READ dirty WRITE setDirty NOTIFY dirtyChanged)

public:
    using containerType = QList<QObject*>;

    explicit QmlObjectListModel(QObject* parent = nullptr);
    ~QmlObjectListModel() override;

    static constexpr int ObjectRole = Qt::UserRole;     // 256
    static constexpr int TextRole = Qt::UserRole + 1;   // 257

    Q_INVOKABLE QObject* get(int index);

    int count() const;
    bool empty() const { return _objectList.isEmpty(); }
    bool dirty() const { return _dirty; }
    void setDirty(bool dirty);
    // The list's own flag cleared, its members left as they are: for a caller that marks
    // a long list's members not dirty itself, over several turns (a member made dirty
    // meanwhile makes the list dirty again).
    void clearOwnDirty();

    bool isIndexValid(int index) const { return index >= 0 && index < _objectList.count(); }
    bool isInsertIndexValid(int index) const { return index >= 0 && index <= _objectList.count(); }

    void append(QObject* object);
    void append(const containerType& objects);
    void appendIfNotPresent(QObject* object);
    void insert(int index, QObject* object);
    void insert(int index, const containerType& objects);
    QObject* removeAt(int index);
    QObject* removeIfPresent(QObject* object);
    void move(int from, int to);
    void clear();
    void clearAndDeleteContents();
    void deleteListAndContents();
    containerType swapObjectList(const containerType& newList);
    // Links objects that a later swapObjectList puts in the list from firstIndex on, as
    // insert does (the swap itself links nothing): a long list built over several turns
    // of the event loop is linked over them too, and the swap stays short.
    void linkAhead(const containerType& objects, int firstIndex);

    void beginReset();
    void endReset();

    // Members made with the list as their parent are kept, once put in it, under a holder
    // of the list's own that no script sees. QML's collector walks the children of every
    // object it reaches from the window, and the items of a plan of tens of thousands,
    // each with its facts, made each collection a stall of a tenth of a second. They
    // still belong to the list and go with it. Off by default: set it before the first
    // member goes in.
    void setHoldsMembersApart(bool apart) { _holdsMembersApart = apart; }
    // The list an object belongs to: its parent, or the list whose holder its parent is.
    static QmlObjectListModel* owningList(const QObject* object);

    QObject* operator[](int index);
    const QObject* operator[](int index) const;

    template<class T>
    T value(int index) const { return qobject_cast<T>(_objectList[index]); }
    // The position of an object in the list, -1 when it is not there: a comparison of
    // addresses, which asks nothing of the members.
    int indexOf(const QObject* object) const { return _objectList.indexOf(const_cast<QObject*>(object)); }

    containerType::iterator begin() { return _objectList.begin(); }
    containerType::iterator end() { return _objectList.end(); }
    containerType::reverse_iterator rbegin() { return _objectList.rbegin(); }
    containerType::reverse_iterator rend() { return _objectList.rend(); }
    containerType::const_iterator begin() const { return _objectList.begin(); }
    containerType::const_iterator end() const { return _objectList.end(); }
    containerType::const_reverse_iterator rbegin() const { return _objectList.rbegin(); }
    containerType::const_reverse_iterator rend() const { return _objectList.rend(); }
    containerType::const_iterator cbegin() const { return _objectList.cbegin(); }
    containerType::const_iterator cend() const { return _objectList.cend(); }
    containerType::const_reverse_iterator crbegin() const { return _objectList.crbegin(); }
    containerType::const_reverse_iterator crend() const { return _objectList.crend(); }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int position, int rows, const QModelIndex& parent = QModelIndex()) override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged(int count);
    void dirtyChanged(bool dirtyChanged);
    void anyFactChanged();

private slots:
    void _childDirtyChanged(bool dirty);
    void _childAnyFactChanged();

private:
    void _linkObject(QObject* object, int index);
    void _unlinkObject(QObject* object, int index);

    containerType _objectList;
    bool _dirty = false;
    bool _resetOpen = false;
    bool _holdsMembersApart = false;
    // Parentless, never handed to QML; made with the first member it holds.
    QObject* _memberHolder = nullptr;
};
