/*
 * Steers by the angle eta between the ground velocity and the direction to fly: sin(eta) scaled by
 * speed squared over l1_distance gives lateral_accel, which update_roll_setpoint turns into a
 * limited bank angle. Both navigate methods first set l1_distance from the present ground speed,
 * and switch_distance later reads that stored value. Period and damping must therefore be set
 * before navigating. Cross products are taken so that a positive angle means a turn to the right.
 */
#include "ECL_L1_Pos_Controller.h"

#include <cmath>

float PathVector2f::length() const
{
    return std::sqrt(x * x + y * y);
}

// Both setters rebuild l1_ratio from the stored pair, so they may be called in either order.
// Period 25 and damping 0.75 give a ratio of about 5.97 s, hence an L1 distance of about 90 m at
// 15 m/s.
void ECL_L1_Pos_Controller::set_l1_period(float period)
{
    l1_period = period;
    l1_ratio = 1.0f / math::kPi * l1_damping * l1_period;
}

void ECL_L1_Pos_Controller::set_l1_damping(float damping)
{
    l1_damping = damping;
    l1_ratio = 1.0f / math::kPi * l1_damping * l1_period;
    k_l1 = 4.0f * l1_damping * l1_damping;
}

// Reflects the latest navigate call; before the first one it works on the initial l1_distance.
float ECL_L1_Pos_Controller::switch_distance(float waypoint_switch_radius) const
{
    return math::min(waypoint_switch_radius, l1_distance);
}

// Longitude differences shrink with the cosine of the origin's latitude: at 60 degrees a step east
// counts half as many metres as the same step north.
PathVector2f ECL_L1_Pos_Controller::get_local_planar_vector(const PathVector2f& origin, const PathVector2f& target) const
{
    const float radius = static_cast<float>(PathGeodesy::kEarthRadius);
    return {math::radians(target.x - origin.x) * radius,
            math::radians(std::cos(math::radians(origin.x)) * (target.y - origin.y)) * radius};
}

void ECL_L1_Pos_Controller::navigate_waypoints(const PathVector2f& vector_A, const PathVector2f& vector_B,
                                               const PathVector2f& vector_curr_position, const PathVector2f& ground_speed_vector)
{
    const float ground_speed = math::max(ground_speed_vector.length(), 0.1f);
    l1_distance = l1_ratio * ground_speed;

    PathVector2f vector_AB = get_local_planar_vector(vector_A, vector_B);
    if (vector_AB.length() < 1.0e-6f) {
        // A and B coincide: steer from the vehicle towards B
        vector_AB = get_local_planar_vector(vector_curr_position, vector_B);
    }
    vector_AB = vector_AB.normalized();

    const PathVector2f vector_A_to_airplane = get_local_planar_vector(vector_A, vector_curr_position);
    const float distance_A_to_airplane = vector_A_to_airplane.length();
    const float alongTrackDist = vector_A_to_airplane * vector_AB;

    const PathVector2f vector_B_to_P_unit = get_local_planar_vector(vector_B, vector_curr_position).normalized();
    // Near 180 degrees while the vehicle is still short of B, near 0 once it has flown past.
    const float AB_to_BP_bearing = std::atan2(vector_B_to_P_unit % vector_AB, vector_B_to_P_unit * vector_AB);

    float eta = 0;
    // The cosine limit selects a cone of 45 degrees either side of the leg's backward extension.
    if (distance_A_to_airplane > l1_distance && alongTrackDist / math::max(distance_A_to_airplane, 1.0f) < -0.7071f) {
        // behind A and far from it: fly straight to A
        const PathVector2f vector_A_to_airplane_unit = vector_A_to_airplane.normalized();
        eta = std::atan2(ground_speed_vector % -vector_A_to_airplane_unit, ground_speed_vector * -vector_A_to_airplane_unit);
    } else if (std::fabs(AB_to_BP_bearing) < math::radians(100.0f)) {
        // past B: fly back to B
        eta = std::atan2(ground_speed_vector % -vector_B_to_P_unit, ground_speed_vector * -vector_B_to_P_unit);
    } else {
        // on the leg: heading error plus the cross-track correction
        const float eta2 = std::atan2(ground_speed_vector % vector_AB, ground_speed_vector * vector_AB);
        // Positive left of the leg. Leg due north, vehicle 20 m west, l1_distance 80 m: the sine
        // is 0.25 and eta1 about +14.5 degrees, a right turn. The clamp below limits the intercept
        // angle to 45 degrees.
        const float xtrack_err = vector_A_to_airplane % vector_AB;
        const float sine_eta1 = xtrack_err / math::max(l1_distance, 0.1f);
        const float eta1 = std::asin(math::constrain(sine_eta1, -0.7071f, 0.7071f));
        eta = eta1 + eta2;
    }

    // Beyond 90 degrees the sine falls again, and flying directly away would demand no turn; the
    // clamp keeps the demand at its maximum there.
    eta = math::constrain(eta, -math::kPi / 2.0f, math::kPi / 2.0f);
    lateral_accel = k_l1 * ground_speed * ground_speed / l1_distance * std::sin(eta);
    circle_mode = false;
    update_roll_setpoint();
}

void ECL_L1_Pos_Controller::navigate_loiter(const PathVector2f& vector_A, const PathVector2f& vector_curr_position, float radius,
                                            int8_t loiter_direction, const PathVector2f& ground_speed_vector)
{
    const float omega = 2.0f * math::kPi / l1_period;
    const float K_crosstrack = omega * omega;
    const float K_velocity = 2.0f * l1_damping * omega;

    const float ground_speed = math::max(ground_speed_vector.length(), 0.1f);
    l1_distance = l1_ratio * ground_speed;

    const PathVector2f vector_A_to_airplane = get_local_planar_vector(vector_A, vector_curr_position);
    PathVector2f vector_A_to_airplane_unit = vector_A_to_airplane;
    if (vector_A_to_airplane.length() > 1.1920929e-7f) {
        vector_A_to_airplane_unit = vector_A_to_airplane.normalized();
    }

    // capture: L1 towards the centre
    const float xtrack_vel_center = vector_A_to_airplane_unit % ground_speed_vector;
    const float ltrack_vel_center = -(ground_speed_vector * vector_A_to_airplane_unit);
    const float eta = math::constrain(std::atan2(xtrack_vel_center, ltrack_vel_center), -math::kPi / 2.0f, math::kPi / 2.0f);
    const float lateral_accel_sp_center = k_l1 * ground_speed * ground_speed / l1_distance * std::sin(eta);

    // circle: PD on the radial error plus the centripetal term
    const float xtrack_err_circle = vector_A_to_airplane.length() - radius;
    float lateral_accel_sp_circle_pd = xtrack_err_circle * K_crosstrack + (ground_speed_vector * vector_A_to_airplane_unit) * K_velocity;

    const float tangent_vel = xtrack_vel_center * loiter_direction;
    // circle_mode still holds the previous call's result here. When circling against the wanted
    // direction, the PD part may not push outwards.
    if (tangent_vel < 0.0f && circle_mode) {
        lateral_accel_sp_circle_pd = math::max(lateral_accel_sp_circle_pd, 0.0f);
    }
    // The divisor is the actual distance from the centre, floored at half the radius so the term
    // stays bounded near the centre. At 15 m/s on an 80 m circle it is 2.8 m/s^2.
    const float lateral_accel_sp_circle_centripetal = tangent_vel * tangent_vel / math::max(0.5f * radius, radius + xtrack_err_circle);
    const float lateral_accel_sp_circle = loiter_direction * (lateral_accel_sp_circle_pd + lateral_accel_sp_circle_centripetal);

    // Capture applies outside the circle while its demand is the weaker one in the turn direction;
    // inside, circle tracking takes over at once.
    if (xtrack_err_circle > 0.0f
        && ((loiter_direction > 0 && lateral_accel_sp_center < lateral_accel_sp_circle)
            || (loiter_direction < 0 && lateral_accel_sp_center > lateral_accel_sp_circle))) {
        circle_mode = false;
        lateral_accel = lateral_accel_sp_center;
    } else {
        circle_mode = true;
        lateral_accel = lateral_accel_sp_circle;
    }
    update_roll_setpoint();
}

void ECL_L1_Pos_Controller::update_roll_setpoint()
{
    float roll_new = std::atan(lateral_accel / PathGeodesy::kGravity);
    roll_new = math::constrain(roll_new, -roll_limit, roll_limit);
    // The slew limit is applied after the roll limit and is relative to the last setpoint, so each
    // call counts as one step of dt.
    if (dt > 0.0f && roll_slew_rate > 0.0f) {
        const float step = roll_slew_rate * dt;
        roll_new = math::constrain(roll_new, roll_setpoint - step, roll_setpoint + step);
    }
    // A non-finite result leaves the previous setpoint in force.
    if (std::isfinite(roll_new)) {
        roll_setpoint = roll_new;
    }
}
