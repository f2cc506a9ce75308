/*
 * Reads single string claims out of a JWT. The four public readers differ in the claim name they
 * pass to stringClaim, which decodes the token, looks the name up in the payload and converts the
 * value to a QString. Nothing is cached, so each call decodes the whole token again.
 */
#include "OnlineHelpers.h"

#include "KelvraEndPoint.h"

#include <jwt/jwt.hpp>

#include <stdexcept>
#include <system_error>

namespace {

const char* const _idTokenUserNameVarName = "name";
const char* const _idTokenPictureVarName = "picture";
const char* const _idTokenEmailVarName = "email";

QString stringClaim(const std::string& token, const std::string& claim)
{
    // Passing ec lets decode report a bad token as an error code, so it has to be tested before
    // the payload is used.
    std::error_code ec;
    // Every algorithm a token may name is accepted: the signature is not checked.
    const jwt::jwt_object decoded =
        jwt::decode(token, jwt::params::algorithms({ "none", "HS256", "HS384", "HS512", "RS256", "RS384", "RS512",
                                                     "ES256", "ES384", "ES512" }),
                    ec, jwt::params::verify(false));
    if (ec) {
        throw std::runtime_error("token does not decode: " + ec.message());
    }
    const auto& payload = decoded.payload().create_json_obj();
    // find() on a JSON value that is not an object returns end(), which would be reported as a
    // missing claim; this test keeps the two failures apart.
    if (!payload.is_object()) {
        throw std::runtime_error("token payload is not an object");
    }
    const auto found = payload.find(claim);
    if (found == payload.end()) {
        throw std::runtime_error("claim not found: " + claim);
    }
    if (!found->is_string()) {
        throw std::runtime_error("claim is not a string: " + claim);
    }
    return QString::fromStdString(found->template get<std::string>());
}

} // namespace

namespace OnlineHelpers {

QString userIdClaimName()
{
    return KelvraEndPoint::configFor(KelvraEndPoint::Production).webUrl + QStringLiteral("/user_id");
}

QString userIdFromAccessToken(const std::string& token)
{
    return stringClaim(token, userIdClaimName().toStdString());
}

QString userNameFromIdToken(const std::string& token)
{
    return stringClaim(token, _idTokenUserNameVarName);
}

QString pictureFromIdToken(const std::string& token)
{
    return stringClaim(token, _idTokenPictureVarName);
}

QString emailFromIdToken(const std::string& token)
{
    return stringClaim(token, _idTokenEmailVarName);
}

} // namespace OnlineHelpers
