#pragma once

#include <QMap>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "FactMetaData.h"
#include "FactPanelController.h"
#include "QmlObjectListModel.h"

class Fact;
class MultiVehicleManager;
class ParameterManager;
class ParameterVehicle;
class Vehicle;

// One group of a parameter category: the facts of the parameters whose metadata name
// this group, in display order. The facts belong to the parameter manager.
class ParameterEditorGroup : public QObject
{
    Q_OBJECT

public:
    ParameterEditorGroup(int componentId, const QString& name, QObject* parent);

    Q_PROPERTY(QString              name    READ name   CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  facts   READ facts  CONSTANT)

    int                 componentId() const { return _componentId; }
    QString             name() const        { return _name; }
    QmlObjectListModel* facts()             { return &_facts; }

private:
    int                 _componentId;
    QString             _name;
    QmlObjectListModel  _facts;
};

// One parameter category with its groups in display order.
class ParameterEditorCategory : public QObject
{
    Q_OBJECT

public:
    ParameterEditorCategory(const QString& name, QObject* parent);

    Q_PROPERTY(QString              name    READ name   CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  groups  READ groups CONSTANT)

    QString             name() const    { return _name; }
    QmlObjectListModel* groups()        { return &_groups; }

    // The group of that exact name, null when the category has none.
    ParameterEditorGroup* group(const QString& name) const { return _groupsByName.value(name, nullptr); }
    void indexGroup(ParameterEditorGroup* group) { _groupsByName[group->name()] = group; }

private:
    QString                                 _name;
    QmlObjectListModel                      _groups;
    QMap<QString, ParameterEditorGroup*>    _groupsByName;
};

// One parameter of a loaded parameter file that differs from the vehicle, or that the
// vehicle does not have. A parameter the vehicle does not have, and a value the
// parameter's metadata refuses (not a value of its type, out of range, not one of its
// choices), are listed with the reason and never sent.
class ParameterEditorDiff : public QObject
{
    Q_OBJECT

public:
    ParameterEditorDiff(int componentId, const QString& name, FactMetaData::ValueType_t fileValueType,
                        const QString& fileValue, const QVariant& fileRawValue, const QString& vehicleValue,
                        bool noVehicleValue, const QString& units, QObject* parent,
                        const QString& refusedReason = QString());

    Q_PROPERTY(int      componentId     READ componentId    CONSTANT)
    Q_PROPERTY(QString  name            READ name           CONSTANT)
    Q_PROPERTY(QString  fileValue       READ fileValue      CONSTANT)
    Q_PROPERTY(QString  vehicleValue    READ vehicleValue   CONSTANT)
    Q_PROPERTY(bool     noVehicleValue  READ noVehicleValue CONSTANT)
    Q_PROPERTY(QString  units           READ units          CONSTANT)
    Q_PROPERTY(bool     load            READ load           WRITE setLoad NOTIFY loadChanged)
    Q_PROPERTY(QString  refusedReason   READ refusedReason  CONSTANT)

    int                         componentId() const     { return _componentId; }
    QString                     name() const            { return _name; }
    FactMetaData::ValueType_t   fileValueType() const   { return _fileValueType; }
    QString                     fileValue() const       { return _fileValue; }
    QVariant                    fileRawValue() const    { return _fileRawValue; }
    QString                     vehicleValue() const    { return _vehicleValue; }
    bool                        noVehicleValue() const  { return _noVehicleValue; }
    QString                     units() const           { return _units; }
    bool                        load() const            { return _load; }
    // A refused entry stays unticked.
    void                        setLoad(bool load);
    QString                     refusedReason() const   { return _refusedReason; }
    bool                        refused() const         { return !_refusedReason.isEmpty(); }

signals:
    void loadChanged(bool load);

private:
    int                         _componentId;
    QString                     _name;
    FactMetaData::ValueType_t   _fileValueType;
    QString                     _fileValue;
    QVariant                    _fileRawValue;
    QString                     _vehicleValue;
    bool                        _noVehicleValue;
    QString                     _units;
    QString                     _refusedReason;
    bool                        _load = true;
};

// Backs the parameter page: every parameter of one vehicle in a tree of categories and
// groups, the selected group's facts or the result of a search, the modified-only
// filter, refresh and reset, saving to a parameter file and comparing a file with the
// vehicle.
//
// The controller is built for the vehicle its base chose at construction (the active
// vehicle) and takes that vehicle's parameter manager once. The base follows later
// changes of the active vehicle; while its vehicle is another one than the controller
// was built for, or once the manager is gone, the controller is idle: it neither reads
// nor writes parameters. The page makes a new controller for a new vehicle.
class ParameterEditorController : public FactPanelController
{
    Q_OBJECT

public:
    // The program's multi-vehicle manager (QML creates it so).
    ParameterEditorController();
    explicit ParameterEditorController(MultiVehicleManager* manager);
    // A parameter manager whose vehicle is not one of a multi-vehicle manager (tools and
    // tests); the vehicle may be null, the manager may be null (an empty page).
    ParameterEditorController(ParameterVehicle* vehicle, ParameterManager* parameterManager);
    ~ParameterEditorController() override;

    Q_PROPERTY(QString              searchText              READ searchText             WRITE setSearchText             NOTIFY searchTextChanged)
    Q_PROPERTY(QmlObjectListModel*  categories              READ categories             CONSTANT)
    Q_PROPERTY(QObject*             currentCategory         READ currentCategory        WRITE setCurrentCategory        NOTIFY currentCategoryChanged)
    Q_PROPERTY(QObject*             currentGroup            READ currentGroup           WRITE setCurrentGroup           NOTIFY currentGroupChanged)
    Q_PROPERTY(QmlObjectListModel*  parameters              READ parameters             WRITE setParameters             NOTIFY parametersChanged)
    Q_PROPERTY(bool                 showModifiedOnly        READ showModifiedOnly       WRITE setShowModifiedOnly       NOTIFY showModifiedOnlyChanged)
    Q_PROPERTY(bool                 diffOtherVehicle        READ diffOtherVehicle       WRITE setDiffOtherVehicle       NOTIFY diffOtherVehicleChanged)
    Q_PROPERTY(bool                 diffMultipleComponents  READ diffMultipleComponents WRITE setDiffMultipleComponents NOTIFY diffMultipleComponentsChanged)
    Q_PROPERTY(QmlObjectListModel*  diffList                READ diffList               CONSTANT)
    // A file being read: its differences come with diffBuilt.
    Q_PROPERTY(bool                 diffLoading             READ diffLoading            NOTIFY diffLoadingChanged)
    // Of the loaded file: the lines that named a parameter an earlier line had named
    // (the last line of a parameter is the one compared), the parameters the vehicle
    // does not have, and how many of those are not listed (the list holds a few).
    Q_PROPERTY(int                  diffRepeatedLines       READ diffRepeatedLines      NOTIFY diffCountsChanged)
    Q_PROPERTY(int                  diffMissingCount        READ diffMissingCount       NOTIFY diffCountsChanged)
    Q_PROPERTY(int                  diffMissingNotListed    READ diffMissingNotListed   NOTIFY diffCountsChanged)

    Q_INVOKABLE QStringList searchParameters(const QString& searchText, bool searchInName = true, bool searchInDescriptions = true);
    Q_INVOKABLE void        saveToFile(const QUrl& filepath);
    // Starts reading the file (off the GUI thread); false when it cannot be read at all.
    // The differences replace diffList when diffBuilt(true) comes.
    Q_INVOKABLE bool        buildDiffFromFile(const QUrl& filepath);
    Q_INVOKABLE void        clearDiff();
    Q_INVOKABLE void        sendDiff();
    Q_INVOKABLE void        refresh();
    Q_INVOKABLE void        resetAllToDefaults();
    Q_INVOKABLE void        resetAllToVehicleConfiguration();

    QString             searchText() const              { return _searchText; }
    QmlObjectListModel* categories()                    { return &_categories; }
    QObject*            currentCategory() const         { return _currentCategory; }
    QObject*            currentGroup() const            { return _currentGroup; }
    QmlObjectListModel* parameters() const              { return _parameters; }
    bool                showModifiedOnly() const        { return _showModifiedOnly; }
    bool                diffOtherVehicle() const        { return _diffOtherVehicle; }
    bool                diffMultipleComponents() const  { return _diffMultipleComponents; }
    QmlObjectListModel* diffList()                      { return &_diffList; }
    bool                diffLoading() const             { return _diffLoading; }
    int                 diffRepeatedLines() const       { return _diffRepeatedLines; }
    int                 diffMissingCount() const        { return _diffMissingCount; }
    int                 diffMissingNotListed() const    { return _diffMissingNotListed; }

    // The largest file read as a parameter file, and the parameters the vehicle does not
    // have that are listed one by one.
    static constexpr qint64 kMaxParameterFileBytes = 16 * 1024 * 1024;
    static constexpr int    kMaxListedMissing = 100;

    // One parameter of a file as read: its last line.
    struct FileLine {
        int     vehicleId = 0;
        int     componentId = 0;
        QString name;
        QString valueText;
        int     mavType = 0;
    };
    struct FileRead {
        QList<FileLine> lines;
        int             repeatedLines = 0;
        QString         error;
        int             token = 0;  // the read it answers
    };
    // Reads a parameter file from an open descriptor, which it closes. Any thread.
    static FileRead readParameterFile(int fd, qint64 maxBytes);

    void setSearchText(const QString& searchText);
    void setCurrentCategory(QObject* currentCategory);
    void setCurrentGroup(QObject* currentGroup);
    void setParameters(QmlObjectListModel* parameters);
    void setShowModifiedOnly(bool showModifiedOnly);
    void setDiffOtherVehicle(bool diffOtherVehicle);
    void setDiffMultipleComponents(bool diffMultipleComponents);

    // For a controller built on a ParameterVehicle: the page's current vehicle, null
    // when none is active.
    void setVehicle(ParameterVehicle* vehicle);

signals:
    void searchTextChanged(QString searchText);
    void currentCategoryChanged();
    void currentGroupChanged();
    void showModifiedOnlyChanged();
    void diffOtherVehicleChanged(bool diffOtherVehicle);
    void diffMultipleComponentsChanged(bool diffMultipleComponents);
    void parametersChanged();
    void diffLoadingChanged();
    void diffCountsChanged();
    void diffBuilt(bool ok);

private slots:
    void _currentCategoryChanged();
    void _currentGroupChanged();
    void _searchTextChanged();
    void _buildLists();
    void _buildListsForComponent(int compId);
    void _factAdded(int compId, Fact* fact);

private:
    void _init(const void* vehicle, int vehicleId, ParameterManager* parameterManager);
    bool _shouldShow(Fact* fact);
    // The manager operations may use: the one of the vehicle the controller was built
    // for, while that is still the page's vehicle and the manager exists. Null otherwise.
    ParameterManager* _activeManager() const;
    void _parameterManagerDestroyed();
    void _showAppMessage(const QString& message);
    void _fileRead();
    void _buildDiff(const FileRead& read);
    void _setDiffLoading(bool loading);

    QRecursiveMutex             _mutex;
    // The vehicle the tree was built for and the page's current one, compared only as
    // identities (a Vehicle or a ParameterVehicle).
    const void*                 _builtVehicle = nullptr;
    const void*                 _pageVehicle = nullptr;
    int                         _builtVehicleId = 0;
    QPointer<ParameterManager>  _parameterManager;
    QString                     _searchText;
    ParameterEditorCategory*    _currentCategory = nullptr;
    ParameterEditorGroup*       _currentGroup = nullptr;
    bool                        _showModifiedOnly = false;
    bool                        _diffOtherVehicle = false;
    bool                        _diffMultipleComponents = false;
    bool                        _diffLoading = false;
    int                         _diffRepeatedLines = 0;
    int                         _diffMissingCount = 0;
    int                         _diffMissingNotListed = 0;
    QString                     _diffPath;
    int                         _readToken = 0;
    QFutureWatcher<FileRead>    _fileReader;
    QmlObjectListModel          _categories;
    QmlObjectListModel          _diffList;
    QmlObjectListModel          _searchParameters;
    QmlObjectListModel*         _parameters = nullptr;
    QMap<QString, ParameterEditorCategory*> _categoriesByName;
};
