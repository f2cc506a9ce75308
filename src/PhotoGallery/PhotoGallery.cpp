#include "PhotoGallery.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

#include "Utility/OrvImageBound.h"

namespace {
void interpolateTransform(QTransform& transform, double x)
{
    const auto mix = [x](double m, double e) { return x * m + (1 - x) * e; };
    transform.setMatrix(mix(transform.m11(), 1), mix(transform.m12(), 0), mix(transform.m13(), 0),
                        mix(transform.m21(), 0), mix(transform.m22(), 1), mix(transform.m23(), 0),
                        mix(transform.m31(), 0), mix(transform.m32(), 0), mix(transform.m33(), 1));
}

// Maps the rectangle from onto the rectangle to.
QTransform rectToRect(const QRectF& from, const QRectF& to)
{
    QTransform transform;
    transform.translate(to.x(), to.y());
    transform.scale(to.width() / from.width(), to.height() / from.height());
    transform.translate(-from.x(), -from.y());
    return transform;
}

void maybeAddMetadataItem(const std::map<QString, QString>& map, const QString& key, const QString& label,
                          std::vector<std::pair<QString, QString>>& rows)
{
    const auto entry = map.find(key);
    if (entry == map.end()) {
        return;
    }
    const QString& value = entry->second;
    if (!value.contains(QLatin1Char('/'))) {
        rows.emplace_back(label, value);
        return;
    }
    const QStringList parts = value.split(QLatin1Char('/'));
    if (parts.size() != 2) {
        return;
    }
    bool numeratorOk = false;
    bool denominatorOk = false;
    const double numerator = parts[0].trimmed().toDouble(&numeratorOk);
    const double denominator = parts[1].trimmed().toDouble(&denominatorOk);
    if (!numeratorOk || !denominatorOk || denominator == 0) {
        return;
    }
    rows.emplace_back(label, QString::number(numerator / denominator, 'g', 6) + QChar(0x00b0));
}
}

PhotoGallery::PhotoGallery(QQuickItem* parent)
    : QQuickPaintedItem(parent),
      _cellAspectRatio(4.0 / 3.0),
      _columnLevels({2, 4, 6}),
      _clickMovementThreshold(0.1),
      _zoomTimeout(250),
      _longClickTimeout(300),
      _zoomTimer(new QTimer),
      _longClickTimer(new QTimer),
      _missingImageIcon(new QIcon(QStringLiteral(":/images/missing-image.svg")))
{
    _zoomTimer->setSingleShot(true);
    _longClickTimer->setSingleShot(true);
    setAcceptedMouseButtons(Qt::AllButtons);
    connect(_zoomTimer, &QTimer::timeout, this, &PhotoGallery::handleZoomTimeout);
    connect(_longClickTimer, &QTimer::timeout, this, &PhotoGallery::handleLongClickTimeout);
    _viewState = ViewState();
}

PhotoGallery::~PhotoGallery()
{
    _interaction.reset();
    delete _zoomTimer;
    delete _longClickTimer;
    delete _missingImageIcon;
}

void PhotoGallery::setModel(PhotoGalleryModel* model)
{
    if (model == _model) {
        return;
    }
    _model = model;
    if (_model) {
        connect(_model, &PhotoGalleryModel::added, this, &PhotoGallery::modelAdded);
        connect(_model, &PhotoGalleryModel::removed, this, &PhotoGallery::modelRemoved);
        connect(_model, &PhotoGalleryModel::loaded, this, &PhotoGallery::modelLoaded);
        connect(_model, &PhotoGalleryModel::loaded, this, &PhotoGallery::currentImagePathChanged);
    }
    emit modelChanged();
}

// ---------------------------------------------------------------- geometry

QSizeF PhotoGallery::computeCellSize(QSizeF size, int columns) const
{
    const double width = size.width() / columns;
    return QSizeF(width, width / _cellAspectRatio);
}

QRectF PhotoGallery::imageIndexToScreen(const GalleryViewState& state, QSizeF size, int index) const
{
    const QSizeF cell = computeCellSize(size, state.columns);
    return QRectF((index % state.columns) * cell.width(), (index / state.columns - state.offset) * cell.height(),
                  cell.width(), cell.height());
}

int PhotoGallery::screenToImageIndex(const GalleryViewState& state, QSizeF size, QPointF point) const
{
    const QSizeF cell = computeCellSize(size, state.columns);
    return int(std::floor(point.y() / cell.height() + state.offset)) * state.columns +
           int(std::floor(point.x() / cell.width()));
}

int PhotoGallery::imageIndexLimit() const
{
    return _model ? int(_model->numPhotos()) : 0;
}

void PhotoGallery::boundGalleryViewOffset(QSizeF size, GalleryViewState& state) const
{
    const QSizeF cell = computeCellSize(size, state.columns);
    const int rows = (imageIndexLimit() - 1) / state.columns + 1;
    state.offset = std::max(0.0, std::min(state.offset, rows - size.height() / cell.height()));
}

QRectF PhotoGallery::thumbnailVirtualOutline(const GalleryViewState& state, QSizeF size, int index,
                                             double aspect) const
{
    QRectF cell = imageIndexToScreen(state, size, index);
    const double w = cell.width();
    const double h = cell.height();
    if (aspect > w / h) {
        return QRectF(cell.x() - (aspect * h - w) / 2, cell.y(), aspect * h, h);
    }
    return QRectF(cell.x(), cell.y() - (w / aspect - h) / 2, w, w / aspect);
}

QRectF PhotoGallery::singleOutline(QSizeF size, double aspect) const
{
    const double W = size.width();
    const double H = size.height();
    if (W / H > aspect) {
        return QRectF((W - aspect * H) / 2, 0, aspect * H, H);
    }
    return QRectF(0, (H - W / aspect) / 2, W, W / aspect);
}

double PhotoGallery::getImageAspectRatio(int index)
{
    if (!_model || index < 0) {
        return 1.0;
    }
    const PhotoGalleryModel::Item item = _model->data(PhotoGalleryModelIndex(getPhotoIndex(index)));
    if (!item.image || item.image->isNull() || item.image->height() == 0) {
        return 1.0;
    }
    return double(item.image->width()) / item.image->height();
}

// ---------------------------------------------------------------- interaction

void PhotoGallery::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    commitInteraction();
    auto pan = std::make_unique<InteractionState::Pan>();
    pan->start = QPointF(event->localPos().toPoint());
    pan->current = pan->start;
    _interaction = std::move(pan);
    _longClickTimer->start(_longClickTimeout);
}

void PhotoGallery::mouseMoveEvent(QMouseEvent* event)
{
    auto* pan = dynamic_cast<InteractionState::Pan*>(_interaction.get());
    if (!pan) {
        event->ignore();
        return;
    }
    event->accept();
    pan->current = QPointF(event->localPos().toPoint());
    const QPointF delta = pan->current - pan->start;
    pan->movement += std::hypot(delta.x(), delta.y()) / std::max(width(), height());
    update();
}

void PhotoGallery::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    _longClickTimer->stop();
    if (auto* pan = dynamic_cast<InteractionState::Pan*>(_interaction.get())) {
        const double movement = pan->movement;
        commitInteraction();
        if (_clickMovementThreshold > movement) {
            handleShortClick(QPointF(event->localPos().toPoint()));
        }
    }
}

void PhotoGallery::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (_viewState.mode != Single) {
        return;
    }
    auto* zoom = dynamic_cast<InteractionState::Zoom*>(_interaction.get());
    if (!zoom) {
        commitInteraction();
        auto created = std::make_unique<InteractionState::Zoom>();
        created->position = event->position();
        zoom = created.get();
        _interaction = std::move(created);
    }
    zoom->amount -= event->angleDelta().y() / 720.0;
    update();
    _zoomTimer->start(_zoomTimeout);
}

void PhotoGallery::handleZoomTimeout()
{
    if (dynamic_cast<InteractionState::Zoom*>(_interaction.get())) {
        commitInteraction();
    }
}

void PhotoGallery::handleLongClickTimeout()
{
    auto* pan = dynamic_cast<InteractionState::Pan*>(_interaction.get());
    if (pan && _clickMovementThreshold > pan->movement) {
        const QPointF point = pan->current;
        commitInteraction();
        handleLongClick(point);
    }
}

bool PhotoGallery::clickInBounds(QPointF point) const
{
    if (_viewState.mode == Single) {
        return true;
    }
    const int index = screenToImageIndex(_viewState.gallery, size(), point);
    return index >= 0 && index < numVisiblePhotos();
}

void PhotoGallery::handleLongClick(QPointF point)
{
    if (_viewState.mode == Gallery && clickInBounds(point)) {
        toggleSelectImageAt(_viewState.gallery, point);
    }
}

void PhotoGallery::handleShortClick(QPointF point)
{
    if (_viewState.mode != Gallery || !clickInBounds(point)) {
        return;
    }
    if (!_selectedIds.isEmpty()) {
        toggleSelectImageAt(_viewState.gallery, point);
    } else {
        magnifyImageAt(_viewState.gallery, point);
    }
}

void PhotoGallery::_announceSingleView()
{
    emit isSingleViewChanged();
    emit showMetadataChanged();
    emit currentImagePathChanged();
}

void PhotoGallery::magnifyImageAt(const GalleryViewState& state, QPointF point)
{
    if (!_model) {
        return;
    }
    const int index = screenToImageIndex(state, size(), point);
    if (index < 0) {
        return;
    }
    const PhotoGalleryModel::Item item = _model->data(PhotoGalleryModelIndex(getPhotoIndex(index)));
    if (item.id.isEmpty()) {
        return;
    }
    _viewState.mode = Single;
    _viewState.single.index = index;
    _viewState.single.id = item.id;
    _viewState.single.showMetadata = false;
    _announceSingleView();
    update();
    emit photosToDownloadNumChanged();
    emit photosSelectedNumChanged();
}

void PhotoGallery::toggleSelectImageAt(const GalleryViewState& state, QPointF point)
{
    if (!_model) {
        return;
    }
    const int index = screenToImageIndex(state, size(), point);
    if (index < 0) {
        return;
    }
    const PhotoGalleryModel::Item item = _model->data(PhotoGalleryModelIndex(getPhotoIndex(index)));
    if (item.id.isEmpty()) {
        return;
    }
    if (_selectedIds.contains(item.id)) {
        _selectedIds.remove(item.id);
    } else {
        _selectedIds.insert(item.id);
    }
    update();
    emit photosToDownloadNumChanged();
    emit photosSelectedNumChanged();
}

void PhotoGallery::applyInteraction(const InteractionState* interaction, ViewState& view, InteractionApplyMode mode)
{
    if (!interaction) {
        return;
    }
    if (const auto* pan = dynamic_cast<const InteractionState::Pan*>(interaction)) {
        if (view.mode != Gallery) {
            return;
        }
        const double h = computeCellSize(size(), view.gallery.columns).height();
        view.gallery.offset = std::max(0.0, (pan->start.y() - pan->current.y()) / h + view.gallery.offset);
        boundGalleryViewOffset(size(), view.gallery);
        return;
    }
    const auto* zoom = dynamic_cast<const InteractionState::Zoom*>(interaction);
    if (!zoom) {
        return;
    }
    const bool acts = (mode == Commit && std::abs(zoom->amount) > 0.5) || (mode == PreviewTo && zoom->amount != 0);
    if (!acts) {
        return;
    }
    if (view.mode == Single) {
        if (zoom->amount > 0) {
            view.mode = Gallery;
            if (mode == Commit) {
                emit isSingleViewChanged();
                emit photosToDownloadNumChanged();
                emit photosSelectedNumChanged();
            }
        }
        return;
    }
    const int index = screenToImageIndex(view.gallery, size(), zoom->position);
    const int direction = zoom->amount > 0 ? 1 : -1;
    int level = 0;
    for (size_t i = 0; i < _columnLevels.size(); ++i) {
        if (_columnLevels[i] <= view.gallery.columns) {
            level = int(i);
        }
    }
    if (direction < 0 && level == 0) {
        if (index >= 0 && index < imageIndexLimit()) {
            view.mode = Single;
            view.single.index = index;
            view.single.id = _model ? _model->getId(PhotoGalleryModelIndex(getPhotoIndex(index))) : QString();
            view.single.showMetadata = false;
            if (mode == Commit) {
                _announceSingleView();
                emit photosToDownloadNumChanged();
                emit photosSelectedNumChanged();
            }
        }
        return;
    }
    level = std::min(int(_columnLevels.size()) - 1, std::max(0, level + direction));
    const QRectF before = imageIndexToScreen(view.gallery, size(), index);
    view.gallery.columns = _columnLevels[size_t(level)];
    const QRectF after = imageIndexToScreen(view.gallery, size(), index);
    view.gallery.offset += (after.y() - before.y()) / computeCellSize(size(), view.gallery.columns).height();
    boundGalleryViewOffset(size(), view.gallery);
}

void PhotoGallery::commitInteraction()
{
    if (_interaction) {
        applyInteraction(_interaction.get(), _viewState, Commit);
    }
    update();
    _interaction.reset();
}

// ---------------------------------------------------------------- navigation

void PhotoGallery::scrollToLatestImage()
{
    _viewState.gallery.offset = double(unsigned(numVisiblePhotos()) / unsigned(_viewState.gallery.columns));
    boundGalleryViewOffset(size(), _viewState.gallery);
    update();
}

bool PhotoGallery::nextPhotoAvailable() const
{
    return _viewState.single.index + 1 < imageIndexLimit();
}

bool PhotoGallery::prevPhotoAvailable() const
{
    return _viewState.single.index != 0;
}

void PhotoGallery::nextPhoto()
{
    if (!nextPhotoAvailable() || !_model) {
        return;
    }
    ++_viewState.single.index;
    _viewState.single.id = _model->getId(PhotoGalleryModelIndex(getPhotoIndex(_viewState.single.index)));
    emit currentImagePathChanged();
    emit photosToDownloadNumChanged();
}

void PhotoGallery::previousPhoto()
{
    if (!prevPhotoAvailable() || !_model) {
        return;
    }
    --_viewState.single.index;
    _viewState.single.id = _model->getId(PhotoGalleryModelIndex(getPhotoIndex(_viewState.single.index)));
    emit currentImagePathChanged();
    emit photosToDownloadNumChanged();
}

void PhotoGallery::exitSingleImageView()
{
    _viewState.mode = Gallery;
    emit isSingleViewChanged();
    update();
    emit photosToDownloadNumChanged();
    emit photosSelectedNumChanged();
}

QString PhotoGallery::currentImagePath() const
{
    if (!_model || _viewState.single.index < 0) {
        return QString();
    }
    return _model->filePath(PhotoGalleryModelIndex(getPhotoIndex(_viewState.single.index)));
}

QString PhotoGallery::currentImageSource() const
{
    const QString path = currentImagePath();
    if (path.isEmpty()) {
        return path;
    }
    // Only the header is read here; the view decodes the file on a thread of its own.
    if (const Result<QSize> size = image_bound::checkFileHeader(path, image_bound::kImage); !size) {
        qWarning() << "Photo not shown:" << size.error().toString();
        return QString();
    }
    return path;
}

bool PhotoGallery::currentImageDownloadable() const
{
    return _model && _model->store() && !_viewState.single.id.isEmpty() &&
           _model->store()->isDownloadable(_viewState.single.id);
}

void PhotoGallery::_followShownPhoto()
{
    // The single view stays on the photo it shows when photos come and go in
    // front of it; what is shown is what the commands act on.
    if (!_model || _viewState.single.id.isEmpty()) {
        return;
    }
    for (size_t i = 0; i < _model->numPhotos(); ++i) {
        if (_model->getId(i) == _viewState.single.id) {
            if (int(i) != _viewState.single.index) {
                _viewState.single.index = int(i);
                emit currentImagePathChanged();
            }
            return;
        }
    }
    const QString shown = _model->getId(PhotoGalleryModelIndex(getPhotoIndex(_viewState.single.index)));
    if (!shown.isEmpty()) {
        _viewState.single.id = shown;
    }
    emit currentImagePathChanged();
}

void PhotoGallery::modelAdded(std::set<PhotoGalleryModelIndex>)
{
    _followShownPhoto();
    update();
    emit photosToDownloadNumChanged();
}

void PhotoGallery::modelRemoved(std::set<PhotoGalleryModelIndex>)
{
    _followShownPhoto();
    update();
    emit photosToDownloadNumChanged();
}

void PhotoGallery::modelLoaded()
{
    update();
    emit photosToDownloadNumChanged();
}

// ---------------------------------------------------------------- metadata, selection, commands

std::vector<std::pair<QString, QString>> PhotoGallery::formatMetadata(const std::map<QString, QString>& map)
{
    static const std::vector<std::pair<const char*, const char*>> table = {
        {"Make", "Exif:Make"},
        {"Model", "Exif:Model"},
        {"Focal Length", "Exif:FocalLength"},
        {"GPS Latitude", "Exif:GPSLatitude"},
        {"GPS LatitudeRef", "Exif:GPSLatitudeRef"},
        {"GPS Longitude", "Exif:GPSLongitude"},
        {"GPS LongitudeRef", "Exif:GPSLongitudeRef"},
        {"GPS Altitude", "Exif:GPSAltitude"},
        {"GPS AltitudeRef", "Exif:GPSAltitudeRef"},
        {"Gimbal Roll", "Pixhawk:CameraRollDegree"},
        {"Gimbal Yaw", "Pixhawk:CameraYawDegree"},
        {"Gimbal Pitch", "Pixhawk:CameraPitchDegree"},
        {"Timestamp", "Exif:DateTime"},
    };
    std::vector<std::pair<QString, QString>> rows;
    for (const auto& line : table) {
        maybeAddMetadataItem(map, QString::fromLatin1(line.second), QString::fromLatin1(line.first), rows);
    }
    const auto groups = map.find(QStringLiteral("PX4:groups"));
    if (groups != map.end()) {
        int number = 0;
        for (const QString& part : groups->second.split(QLatin1Char(','))) {
            const QStringList fields = part.split(QLatin1Char(':'));
            if (fields.size() > 2) {
                rows.emplace_back(QStringLiteral("Group") + QString::number(++number), fields.first());
            }
        }
    }
    if (rows.empty()) {
        rows.emplace_back(QStringLiteral("No"), QStringLiteral("metadata"));
    }
    return rows;
}

void PhotoGallery::setShowMetadata(bool show)
{
    _viewState.single.showMetadata = show;
    emit showMetadataChanged();
    update();
}

QString PhotoGallery::readMetadata()
{
    if (!_model) {
        return QString();
    }
    const PhotoGalleryModel::Item item = _model->data(PhotoGalleryModelIndex(getPhotoIndex(_viewState.single.index)));
    if (!item.metadata) {
        return QString();
    }
    QStringList lines;
    for (const auto& row : formatMetadata(*item.metadata)) {
        lines << QStringLiteral("%1: %2").arg(row.first, row.second);
    }
    return lines.join(QLatin1Char('\n'));
}

QSet<QString> PhotoGallery::photosToDownload()
{
    QSet<QString> photos;
    if (!_model) {
        return photos;
    }
    if (_viewState.mode == Single) {
        if (!_viewState.single.id.isEmpty() && _model->isThumbnail(_viewState.single.id)) {
            photos.insert(_viewState.single.id);
        }
        return photos;
    }
    if (!_selectedIds.isEmpty()) {
        for (const QString& id : _selectedIds) {
            if (_model->isThumbnail(id)) {
                photos.insert(id);
            }
        }
        return photos;
    }
    for (int i = 0; i < imageIndexLimit(); ++i) {
        const QString id = _model->getId(PhotoGalleryModelIndex(i));
        if (!id.isEmpty() && _model->isThumbnail(id)) {
            photos.insert(id);
        }
    }
    return photos;
}

void PhotoGallery::downloadFullSizePhotos()
{
    if (_model) {
        _model->downloadFullSizePhotos(photosToDownload());
    }
}

void PhotoGallery::selectAllImages()
{
    for (int i = 0; _model && i < numVisiblePhotos(); ++i) {
        const QString id = _model->getId(PhotoGalleryModelIndex(getPhotoIndex(i)));
        if (!id.isEmpty()) {
            _selectedIds.insert(id);
        }
    }
    update();
    emit photosToDownloadNumChanged();
    emit photosSelectedNumChanged();
}

void PhotoGallery::deselectAllImages()
{
    _selectedIds.clear();
    update();
    emit photosToDownloadNumChanged();
    emit photosSelectedNumChanged();
}

void PhotoGallery::deleteImages()
{
    if (_viewState.mode == Gallery) {
        if (_selectedIds.isEmpty()) {
            return;
        }
        if (_model) {
            _model->remove(_selectedIds);
        }
        _selectedIds.clear();
        emit photosSelectedNumChanged();
        update_visible_items();
        return;
    }
    // The photo shown, by its id (the view follows it when positions change).
    const QString id = _viewState.single.id;
    if (!id.isEmpty() && _model) {
        _selectedIds.clear();
        _model->remove(QSet<QString>{id});
    }
    _viewState.mode = Gallery;
    emit isSingleViewChanged();
    update_visible_items();
    emit photosToDownloadNumChanged();
    emit photosSelectedNumChanged();
}

void PhotoGallery::addGroupFilter(QString toAdd)
{
    _selectedGroups.append(toAdd);
    emit selectedGroupsChanged();
    emit filtersChanged();
    update_visible_items();
}

void PhotoGallery::rmGroupFilter(QString toRm)
{
    _selectedGroups.removeOne(toRm);
    emit selectedGroupsChanged();
    emit filtersChanged();
    update_visible_items();
}

void PhotoGallery::updateUnselectedGroups()
{
    QSet<QString> names(_allGroups.begin(), _allGroups.end());
    for (const QString& name : qAsConst(_selectedGroups)) {
        names.remove(name);
    }
    _unselectedGroups = QStringList(names.begin(), names.end());
    emit unselectedGroupsChanged();
}

// ---------------------------------------------------------------- painting

bool PhotoGallery::needInterpolation(const ViewState& from, const ViewState& to) const
{
    if (from.mode != to.mode) {
        return true;
    }
    if (from.mode == Single) {
        return false;
    }
    return from.gallery.columns != to.gallery.columns;
}

double PhotoGallery::computeInterpolationPosition(const InteractionState* interaction) const
{
    if (const auto* zoom = dynamic_cast<const InteractionState::Zoom*>(interaction)) {
        return std::min(std::abs(zoom->amount), 1.0);
    }
    return 0;
}

std::pair<QTransform, QTransform> PhotoGallery::computeInterpolationTransforms(QSizeF size, const ViewState& from,
                                                                               const ViewState& to,
                                                                               const InteractionState* interaction)
{
    QTransform F;
    QTransform T;
    QPointF q;
    if (const auto* zoom = dynamic_cast<const InteractionState::Zoom*>(interaction)) {
        q = zoom->position;
    }
    if (from.mode == Gallery && to.mode == Gallery) {
        const double s = double(from.gallery.columns) / to.gallery.columns;
        const int i = screenToImageIndex(from.gallery, size, q);
        const double yf = imageIndexToScreen(from.gallery, size, i).y();
        const double yt = imageIndexToScreen(to.gallery, size, i).y();
        F = QTransform(s, 0, 0, s, 0, yf - s * yt);
        T = QTransform(1 / s, 0, 0, 1 / s, 0, yt - yf / s);
    } else if (from.mode == Gallery && to.mode == Single) {
        const double a = getImageAspectRatio(to.single.index);
        const QRectF V = thumbnailVirtualOutline(from.gallery, size, to.single.index, a);
        T = rectToRect(singleOutline(size, a), V);
    } else if (from.mode == Single && to.mode == Gallery) {
        const double a = getImageAspectRatio(from.single.index);
        const QRectF V = thumbnailVirtualOutline(to.gallery, size, from.single.index, a);
        F = rectToRect(singleOutline(size, a), V);
    }
    return {F, T};
}

void PhotoGallery::paint(QPainter* painter)
{
    const QSizeF itemSize = size();
    painter->fillRect(QRectF(0, 0, itemSize.width(), itemSize.height()), QColor(QStringLiteral("black")));
    if (!_model) {
        return;
    }
    if (!_interaction) {
        paint(painter, itemSize, _viewState);
        return;
    }
    ViewState from = _viewState;
    applyInteraction(_interaction.get(), from, PreviewFrom);
    ViewState to = _viewState;
    applyInteraction(_interaction.get(), to, PreviewTo);
    if (!needInterpolation(from, to)) {
        paint(painter, itemSize, from);
        return;
    }
    const double t = computeInterpolationPosition(_interaction.get());
    auto transforms = computeInterpolationTransforms(itemSize, from, to, _interaction.get());
    interpolateTransform(transforms.first, t);
    interpolateTransform(transforms.second, 1 - t);

    QImage offscreen(int(itemSize.width()), int(itemSize.height()), QImage::Format_ARGB32);
    {
        offscreen.fill(Qt::transparent);
        QPainter p(&offscreen);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        paint(&p, itemSize, from);
    }
    painter->save();
    painter->setOpacity(1 - t);
    painter->setTransform(transforms.first);
    painter->drawImage(QPointF(0, 0), offscreen);
    {
        offscreen.fill(Qt::transparent);
        QPainter p(&offscreen);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        paint(&p, itemSize, to);
    }
    painter->setOpacity(t);
    painter->setTransform(transforms.second);
    painter->drawImage(QPointF(0, 0), offscreen);
    painter->restore();
}

void PhotoGallery::paint(QPainter* painter, QSizeF size, const ViewState& view)
{
    if (view.mode == Gallery) {
        paintGallery(painter, size, view.gallery);
    }
}

void PhotoGallery::paintGallery(QPainter* painter, QSizeF size, const GalleryViewState& state)
{
    const int first = std::max(0, screenToImageIndex(state, size, QPointF(0, 0)));
    const int last = screenToImageIndex(state, size, QPointF(size.width() - 1, size.height() - 1));
    const bool anySelected = !_selectedIds.isEmpty();
    const int n = numVisiblePhotos();
    for (int i = first; i < n && i <= last; ++i) {
        const QRectF cell = imageIndexToScreen(state, size, i);
        const PhotoGalleryModel::Item item = _model->data(PhotoGalleryModelIndex(getPhotoIndex(i)));
        if (item.image && !item.image->isNull()) {
            const SelectionState selection =
                !anySelected ? NoSelection : (_selectedIds.contains(item.id) ? Selected : Unselected);
            paintImageThumbnail(painter, *item.image, cell, selection);
        } else {
            drawMissingImagePlaceholder(painter, cell);
        }
    }
}

void PhotoGallery::paintImageThumbnail(QPainter* painter, const QImage& image, QRectF cell, SelectionState state)
{
    const double iw = image.width();
    const double ih = image.height();
    const double cw = cell.width();
    const double ch = cell.height();
    const double k = iw / ih > cw / ch ? ch / ih : cw / iw;
    const QRectF source((iw - cw / k) / 2, (ih - ch / k) / 2, cw / k, ch / k);
    const QRectF target = cell.adjusted(3, 3, -3, -3);
    painter->drawImage(target, image, source);
    if (state == NoSelection) {
        return;
    }
    const QRectF square(target.right() - 36, target.top() + 9, 27, 27);
    painter->fillRect(square, Qt::white);
    if (state == Selected) {
        static const QIcon check(QStringLiteral(":/images/check.svg"));
        check.paint(painter, square.toRect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
}

void PhotoGallery::drawMissingImagePlaceholder(QPainter* painter, QRectF cell)
{
    _missingImageIcon->paint(painter, cell.toRect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}
