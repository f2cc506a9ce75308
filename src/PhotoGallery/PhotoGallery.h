/*
 * Declares the QML item that shows, selects and acts on the photos of a PhotoGalleryModel. What is
 * on screen is one ViewState value, while a pan or zoom in progress is held apart in _interaction
 * and reaches a view through applyInteraction. Geometry helpers such as imageIndexToScreen take
 * the state and the size as arguments instead of reading the item, so they also work for a view
 * that is not the current one. QML bindings follow the notify signals, so a change stays invisible
 * there until its signal is emitted.
 */
#pragma once

#include <QIcon>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QTransform>

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "PhotoGalleryModel.h"

/// The gallery's painted item: a scrollable grid of thumbnails with selection
/// marks, and the single-image view (the page shows the photo over it), with an
/// animated change between the two and between column counts.
class PhotoGallery : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(PhotoGalleryModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool isSingleView READ isSingleView NOTIFY isSingleViewChanged)
    Q_PROPERTY(bool showMetadata READ showMetadata WRITE setShowMetadata NOTIFY showMetadataChanged)
    Q_PROPERTY(QString metadata READ readMetadata NOTIFY currentImagePathChanged)
    Q_PROPERTY(QString currentImagePath READ currentImagePath NOTIFY currentImagePathChanged)
    /// The shown photo's file for the single view to decode: empty when its header
    /// declares more than any photo can be.
    Q_PROPERTY(QString currentImageSource READ currentImageSource NOTIFY currentImagePathChanged)
    Q_PROPERTY(bool currentImageDownloadable READ currentImageDownloadable NOTIFY currentImagePathChanged)
    Q_PROPERTY(int photosToDownloadNum READ photosToDownloadNum NOTIFY photosToDownloadNumChanged)
    Q_PROPERTY(int photosSelectedNum READ photosSelectedNum NOTIFY photosSelectedNumChanged)
    Q_PROPERTY(QStringList selectedGroups READ selectedGroups NOTIFY selectedGroupsChanged)
    Q_PROPERTY(QStringList unselectedGroups READ unselectedGroups NOTIFY unselectedGroupsChanged)
    Q_PROPERTY(bool showNextButton READ nextPhotoAvailable NOTIFY currentImagePathChanged)
    Q_PROPERTY(bool showPrevButton READ prevPhotoAvailable NOTIFY currentImagePathChanged)

public:
    struct GalleryViewState
    {
        int columns = 4;
        double offset = 0;
    };
    struct SingleViewState
    {
        int index = 0;
        // The id stays with the photo while the index does not: the model keeps its list sorted,
        // so a new photo that sorts first moves the one at index 2 to index 3.
        QString id;
        bool showMetadata = false;
    };
    enum Mode { Gallery = 0, Single = 1 };
    // A plain value that can be copied and changed without touching the item. The grid and
    // single-view parts exist side by side and mode picks between them, so the grid keeps its
    // columns and offset while a single photo is shown.
    struct ViewState
    {
        int mode = Gallery;
        GalleryViewState gallery;
        SingleViewState single;
    };

    class InteractionState
    {
    public:
        // Virtual because _interaction deletes a Pan or a Zoom through a pointer to this base.
        virtual ~InteractionState() = default;
        // Only declared here: both derive from InteractionState, which must be complete before it
        // can be a base, so their definitions follow the outer class.
        class Pan;
        class Zoom;
    };

    enum InteractionApplyMode { Commit = 0, PreviewFrom = 1, PreviewTo = 2 };
    enum SelectionState { Unselected = 0, Selected = 1, NoSelection = 2 };

    explicit PhotoGallery(QQuickItem* parent = nullptr);
    ~PhotoGallery() override;

    PhotoGalleryModel* model() const { return _model; }
    void setModel(PhotoGalleryModel* model);

    bool isSingleView() const { return _viewState.mode == Single; }
    bool showMetadata() const { return _viewState.single.showMetadata; }
    void setShowMetadata(bool show);
    QString readMetadata();
    QString currentImagePath() const;
    QString currentImageSource() const;
    bool currentImageDownloadable() const;
    QSet<QString> photosToDownload();
    // Builds the whole set again on each read, so avoid calling it in a loop.
    int photosToDownloadNum() { return photosToDownload().size(); }
    // The count depends on the mode as well as on the selection: with three ids selected it is 3
    // in the grid and 1 in the single view, so a mode change can alter it too.
    int photosSelectedNum() const { return isSingleView() ? 1 : _selectedIds.size(); }
    QStringList selectedGroups() const { return _selectedGroups; }
    QStringList unselectedGroups() const { return _unselectedGroups; }
    bool nextPhotoAvailable() const;
    bool prevPhotoAvailable() const;
    const QSet<QString>& selectedIds() const { return _selectedIds; }
    const ViewState& viewState() const { return _viewState; }

    // Qt Quick may call this on the render thread while the GUI thread is blocked, so it must not
    // rely on running in the GUI thread.
    void paint(QPainter* painter) override;

    // Geometry.
    QSizeF computeCellSize(QSizeF size, int columns) const;
    QRectF imageIndexToScreen(const GalleryViewState& state, QSizeF size, int index) const;
    int screenToImageIndex(const GalleryViewState& state, QSizeF size, QPointF point) const;
    int imageIndexLimit() const;
    void boundGalleryViewOffset(QSizeF size, GalleryViewState& state) const;
    QRectF thumbnailVirtualOutline(const GalleryViewState& state, QSizeF size, int index, double aspect) const;
    QRectF singleOutline(QSizeF size, double aspect) const;
    double getImageAspectRatio(int index);
    // Maps a grid index to a model index. The two are equal as long as hasFilters() is false;
    // filtering would need a real mapping here and a different count in numVisiblePhotos().
    int getPhotoIndex(int index) const { return index; }
    bool hasFilters() const { return false; }
    int numVisiblePhotos() const { return imageIndexLimit(); }

    /// The rows of the metadata text of one photo, (label, value).
    static std::vector<std::pair<QString, QString>> formatMetadata(const std::map<QString, QString>& map);

signals:
    void modelChanged();
    void isSingleViewChanged();
    // Also the notify signal for the metadata, source, downloadable and next/previous button
    // properties, so it has to be emitted when one of those changes even if the path stays the
    // same.
    void currentImagePathChanged();
    void showMetadataChanged();
    void photosToDownloadNumChanged();
    void photosSelectedNumChanged();
    void selectedGroupsChanged();
    void allGroupsChanged();
    void unselectedGroupsChanged();
    void filtersChanged();

public slots:
    void deleteImages();
    void exitSingleImageView();
    void downloadFullSizePhotos();
    void selectAllImages();
    void deselectAllImages();
    void updateUnselectedGroups();

public:
    Q_INVOKABLE void scrollToLatestImage();
    Q_INVOKABLE void nextPhoto();
    Q_INVOKABLE void previousPhoto();
    Q_INVOKABLE void addGroupFilter(QString toAdd);
    Q_INVOKABLE void rmGroupFilter(QString toRm);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private slots:
    void handleZoomTimeout();
    void handleLongClickTimeout();
    // PhotoGalleryModel::added reports positions in the list as it is after the insertion, so
    // other photos may already have moved.
    void modelAdded(std::set<PhotoGalleryModelIndex> indices);
    // PhotoGalleryModel::removed reports positions in the list as it was before the removal;
    // looking them up in the model now gives other photos or an empty id.
    void modelRemoved(std::set<PhotoGalleryModelIndex> indices);
    // PhotoGalleryModel::loaded carries no id, so a receiver can't tell from it which photo
    // arrived.
    void modelLoaded();

private:
    void handleLongClick(QPointF point);
    void handleShortClick(QPointF point);
    bool clickInBounds(QPointF point) const;
    void magnifyImageAt(const GalleryViewState& state, QPointF point);
    void toggleSelectImageAt(const GalleryViewState& state, QPointF point);
    // The result goes into whichever ViewState the caller passes, _viewState or a copy of it, and
    // the interaction itself is left unchanged.
    void applyInteraction(const InteractionState* interaction, ViewState& view, InteractionApplyMode mode);
    void commitInteraction();
    void _announceSingleView();
    void update_visible_items() { update(); }
    void _followShownPhoto();

    void paint(QPainter* painter, QSizeF size, const ViewState& view);
    void paintGallery(QPainter* painter, QSizeF size, const GalleryViewState& state);
    void paintImageThumbnail(QPainter* painter, const QImage& image, QRectF cell, SelectionState state);
    void drawMissingImagePlaceholder(QPainter* painter, QRectF cell);
    bool needInterpolation(const ViewState& from, const ViewState& to) const;
    double computeInterpolationPosition(const InteractionState* interaction) const;
    std::pair<QTransform, QTransform> computeInterpolationTransforms(QSizeF size, const ViewState& from,
                                                                     const ViewState& to,
                                                                     const InteractionState* interaction);

    // The numbers and raw pointers without an initialiser here hold no defined value until the
    // constructor sets them.
    double _cellAspectRatio;
    std::vector<int> _columnLevels;
    double _clickMovementThreshold;
    int _zoomTimeout;
    int _longClickTimeout;

    PhotoGalleryModel* _model = nullptr;
    ViewState _viewState;
    // Holds at most one gesture, so a pan and a zoom can't be in progress together; storing a new
    // one deletes the old. Null means there is none.
    std::unique_ptr<InteractionState> _interaction;
    QTimer* _zoomTimer;
    QTimer* _longClickTimer;
    // QIcon is not a QObject, so unlike the timers it can't be owned through a Qt parent.
    QIcon* _missingImageIcon;
    // Kept by id, not index, so the marks stay with their photos when the list shifts. The set has
    // no order, and selecting an id twice counts once.
    QSet<QString> _selectedIds;
    QStringList _selectedGroups;
    QStringList _allGroups;
    QStringList _unselectedGroups;
};

class PhotoGallery::InteractionState::Pan : public PhotoGallery::InteractionState
{
public:
    QPointF start;
    QPointF current;
    double movement = 0;
};

class PhotoGallery::InteractionState::Zoom : public PhotoGallery::InteractionState
{
public:
    QPointF position;
    double amount = 0;
};
