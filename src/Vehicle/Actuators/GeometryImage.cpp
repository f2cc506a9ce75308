/*
 * Paints the airframe from above, with the vehicle's x axis pointing up and its y axis to the
 * right, and finds the motor under a click. requestPixmap() fits the positions in _actuators into
 * the requested size, draws arms, body, heading and motors, and records the centre and radius of
 * the highlighted motors in _imagePositions. getHighlightedMotorIndexAtPos() searches that record,
 * so its answers hold for the picture painted last and in that picture's pixels. Actuators other
 * than motors are not drawn but still count towards the scale and the disc size.
 */
#include "GeometryImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

#include "OrvPalette.h"

using namespace GeometryImage;

VehicleGeometryImageProvider* VehicleGeometryImageProvider::instance()
{
    // Created on the first call and shared from then on, so painting and click lookup work on the
    // same _imagePositions.
    static VehicleGeometryImageProvider* provider = new VehicleGeometryImageProvider();
    return provider;
}

VehicleGeometryImageProvider::VehicleGeometryImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
    , _palette(new OrvPalette())
{
}

VehicleGeometryImageProvider::~VehicleGeometryImageProvider()
{
    delete _palette;
}

int VehicleGeometryImageProvider::numMotors() const
{
    int count = 0;
    for (const ActuatorGeometry& actuator : _actuators) {
        if (actuator.type == ActuatorGeometry::Type::Motor) {
            ++count;
        }
    }
    return count;
}

QPixmap VehicleGeometryImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    Q_UNUSED(id)
    if (size) {
        *size = requestedSize;
    }
    // A pixmap without width or height is null and can't be painted on, hence at least one pixel
    // each way.
    const int width = qMax(1, requestedSize.width());
    const int height = qMax(1, requestedSize.height());
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    // Cleared before the early return below, so that an empty picture leaves no clickable motors
    // from the previous one.
    _imagePositions.clear();

    float minX = 1e10f, maxX = -1e10f, minY = 1e10f, maxY = -1e10f, minZ = 1e10f, maxZ = -1e10f;
    for (const ActuatorGeometry& actuator : _actuators) {
        minX = qMin(minX, actuator.position.x); maxX = qMax(maxX, actuator.position.x);
        minY = qMin(minY, actuator.position.y); maxY = qMax(maxY, actuator.position.y);
        minZ = qMin(minZ, actuator.position.z); maxZ = qMax(maxZ, actuator.position.z);
    }
    const float dx = maxX - minX;
    const float dy = maxY - minY;
    // dx and dy are divisors of the scale further down, so actuators that all lie on one line
    // along x or y give a transparent picture. With no actuators the start values make both spans
    // negative, which ends here too.
    if (_actuators.size() < 2 || dx < 1e-4f || dy < 1e-4f) {
        return pixmap;
    }

    // Coaxial pairs: a motor over an earlier one is the lower motor of the pair.
    QList<const ActuatorGeometry*> upperMotors;
    QList<const ActuatorGeometry*> lowerMotors;
    QList<const ActuatorGeometry*> motors;
    for (const ActuatorGeometry& actuator : _actuators) {
        if (actuator.type != ActuatorGeometry::Type::Motor) {
            continue;
        }
        bool lower = false;
        for (const ActuatorGeometry* earlier : motors) {
            // Only x and y are compared, not z, so the order in _actuators decides which motor of
            // a pair counts as the upper one: the first.
            if (std::hypot(earlier->position.x - actuator.position.x, earlier->position.y - actuator.position.y) < 0.03f) {
                lower = true;
                break;
            }
        }
        motors.append(&actuator);
        (lower ? lowerMotors : upperMotors).append(&actuator);
    }

    float usableWidth, usableHeight, marginX;
    // The side margins are larger unless the picture is at least 60 pixels wider than high. 300 x
    // 300 leaves 275 x 275 with 20 on the left; 400 x 300 leaves 390 x 290 with 5.
    if (height + 60 > width) {
        usableWidth = width - 25;
        usableHeight = height - 25;
        marginX = 20;
    } else {
        usableWidth = width - 10;
        usableHeight = height - 10;
        marginX = 5;
    }
    const float marginY = 5;
    // The count covers servos and others as well as motors. For 300 x 300 and four actuators the
    // disc is 275 * 0.31 = 85.25 pixels across.
    const float diameter = qMin(usableWidth, usableHeight) * (_actuators.size() <= 6 ? 0.31f : 0.25f);
    const float fontSize = 0.4f * diameter;
    // Lower motors are drawn this far below their true place so that their label shows beneath the
    // upper disc. The height is reduced by the same amount to keep them inside the picture.
    const float coaxialOffset = lowerMotors.isEmpty() ? 0.f : 1.1f * fontSize;
    usableHeight -= coaxialOffset;
    // The y span runs across the width and the x span along the height. One diameter is taken off
    // first because discs reach half a diameter beyond the outermost positions: with 275 usable, a
    // disc of 85.25 and spans of 0.5, the scale is 189.75 / 0.5 = 379.5 pixels per unit.
    const float scale = qMin((usableWidth - diameter) / dy, (usableHeight - diameter) / dx);
    // This is where position (0, 0) lands, not the middle of the actuators; the offset by the mean
    // position is what centres them. Y is added and x subtracted in toImage because image rows
    // grow downwards.
    const float originX = usableWidth / 2 + marginX - ((minY + maxY) / 2) * scale;
    const float originY = usableHeight / 2 + marginY + ((minX + maxX) / 2) * scale;
    const QPointF origin(originX, originY);
    auto toImage = [&](const ActuatorGeometry& a) { return QPointF(originX + a.position.y * scale, originY - a.position.x * scale); };

    const QColor clockWise(21, 158, 31, 200);
    const QColor counterClockWise(78, 195, 232, 200);
    const QColor frame(150, 150, 150, 255);
    const QColor accent(255, 68, 43, 200);
    const QColor text = _palette->text();

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setPen(QPen(frame, 6));
    // A lower motor shares the arm of its upper one, so it gets no line of its own.
    for (const ActuatorGeometry* motor : upperMotors) {
        painter.drawLine(origin, toImage(*motor));
    }
    painter.setPen(frame);
    painter.setBrush(frame);
    const float body = 0.8f * diameter;
    // Painted after the arms to cover their inner ends.
    painter.drawRoundedRect(QRectF(originX - body / 2, originY - body / 2, body, body), 6, 6);

    painter.setPen(accent);
    painter.setBrush(accent);
    const QPointF heading[3] = { QPointF(originX, originY - 0.25 * diameter), QPointF(originX - 0.125 * diameter, originY + 0.25 * diameter),
                                 QPointF(originX + 0.125 * diameter, originY + 0.25 * diameter) };
    painter.drawPolygon(heading, 3);

    drawAxisIndicator(painter, QPointF(7.5, height - 7.5), 15, text);

    const bool dark = OrvPalette::globalTheme() == OrvPalette::Dark;
    auto drawMotor = [&](const ActuatorGeometry& motor, bool lower, float offset) {
        // Unspecified shares the colour and arrows of CounterClockWise.
        const bool cw = motor.spinDirection == ActuatorGeometry::SpinDirection::ClockWise;
        const QColor spin = cw ? clockWise : counterClockWise;
        QColor arrow = spin;
        arrow.setAlpha(255);
        arrow = dark ? arrow.lighter(130) : arrow.darker(200);

        QPointF p = toImage(motor);
        p.ry() += offset;
        painter.setPen(Qt::NoPen);
        painter.setBrush(spin);
        painter.drawEllipse(p, diameter / 2, diameter / 2);

        // The box of a lower motor is the strip at the bottom of its shifted disc, exactly the
        // part the upper disc leaves uncovered.
        const QRectF labelBox = lower ? QRectF(p.x() - diameter / 2, p.y() + diameter / 2 - offset, diameter, offset)
                                      : QRectF(p.x() - diameter / 2, p.y() - diameter / 2, diameter, diameter);
        if (motor.highlight) {
            const float radius = lower ? 0.5f * fontSize : 0.5f * diameter;
            painter.setPen(accent);
            painter.setBrush(accent);
            painter.drawEllipse(labelBox.center(), radius, radius);
            // Motors that are not highlighted are not recorded and so can't be clicked. The stored
            // index is the plain one, whereas the label drawn below adds labelIndexOffset.
            _imagePositions.append({ motor.type, motor.index, labelBox.center(), radius });
        }
        QFont font = painter.font();
        font.setPixelSize(qMax(1, static_cast<int>(fontSize)));
        painter.setFont(font);
        painter.setPen(text);
        painter.drawText(labelBox, Qt::AlignCenter, QString::number(motor.index + motor.labelIndexOffset));

        painter.setPen(QPen(arrow, 2.5));
        painter.setBrush(arrow);
        const float radius = diameter / 2;
        const float d = cw ? -3.75f : 3.75f;
        // Middle angles of the two arrows, clockwise from the right: right and left for an upper
        // motor, moved 30 degrees towards the bottom for a lower one, where the upper disc doesn't
        // hide them.
        const float bases[2] = { lower ? 30.f : 0.f, lower ? 150.f : 180.f };
        for (float base : bases) {
            painter.save();
            painter.translate(p);
            // Rotation is clockwise here while drawArc counts counterclockwise in sixteenths of a
            // degree. For clockwise spin and base 0 the arc starts at 25 and runs back to -25, so
            // it is centred on the base, and the head at its start is the leading end.
            painter.rotate(cw ? base + 25.f : base - 25.f);
            painter.setBrush(Qt::NoBrush);
            painter.drawArc(QRectF(-radius, -radius, 2 * radius, 2 * radius), 0, static_cast<int>((cw ? 50 : -50) * 16));
            painter.setBrush(arrow);
            const QPointF tip[3] = { QPointF(radius - 3, d), QPointF(radius, -d), QPointF(radius + 3, d) };
            painter.drawPolygon(tip, 3);
            painter.restore();
        }
    };
    // Lower motors go first so that the upper discs are painted over them.
    for (const ActuatorGeometry* motor : lowerMotors) {
        drawMotor(*motor, true, coaxialOffset);
    }
    for (const ActuatorGeometry* motor : upperMotors) {
        drawMotor(*motor, false, 0.f);
    }
    return pixmap;
}

void VehicleGeometryImageProvider::drawAxisIndicator(QPainter& painter, const QPointF& origin, float size, const QColor& color)
{
    const float length = 2 * size;
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(color);
    QFont font = painter.font();
    font.setPixelSize(qMax(1, static_cast<int>(size)));
    painter.setFont(font);

    auto arrow = [&](const QPointF& tip) {
        painter.save();
        painter.translate(tip);
        // The arrow is modelled pointing up with its tip at (0, 0), hence the added 90: the x axis
        // has a direction of -90 and is not turned, the y axis has 0 and turns a quarter to the
        // right.
        painter.rotate(qRadiansToDegrees(std::atan2(tip.y() - origin.y(), tip.x() - origin.x())) + 90.0);
        painter.drawLine(QPointF(0, 4), QPointF(0, QLineF(origin, tip).length()));
        const QPointF head[3] = { QPointF(-3, 8), QPointF(0, 0), QPointF(3, 8) };
        painter.drawPolygon(head, 3);
        painter.restore();
    };
    const QPointF xTip(origin.x(), origin.y() - length);
    arrow(xTip);
    painter.save();
    painter.translate(xTip);
    painter.drawText(QRectF(-size, -size, 2 * size, 2 * size), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("x"));
    painter.restore();

    const QPointF yTip(origin.x() + length, origin.y());
    arrow(yTip);
    painter.save();
    painter.translate(yTip);
    painter.drawText(QRectF(0, -size / 2, 2 * size, 2 * size), Qt::AlignLeft | Qt::TextSingleLine, QStringLiteral(" y"));
    painter.restore();
}

int VehicleGeometryImageProvider::getHighlightedMotorIndexAtPos(const QPointF& pos)
{
    int found = -1;
    int hits = 0;
    for (const ImagePosition& position : _imagePositions) {
        if (position.type == ActuatorGeometry::Type::Motor && QLineF(position.position, pos).length() < position.radius) {
            found = position.index;
            ++hits;
        }
    }
    // Overlapping circles that both contain the point give -1, as does a miss, so a click never
    // picks between two motors. The circles of a coaxial pair stay apart: their centres are 0.72
    // diameters from each other and their radii add up to 0.7.
    return hits == 1 ? found : -1;
}
