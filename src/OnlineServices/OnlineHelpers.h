#pragma once

#include <QtCore/QString>

#include <string>

// Single claims of the cloud's tokens: the user's cloud id from the access token,
// name, picture address and e-mail from the ID token. The tokens are decoded
// without checking their signature or time claims: they are read as the login's
// token endpoint delivered them, for display and for the user record only. Every
// failure (a token that does not decode, a missing claim, a claim that is not a
// string) throws a std::exception; an empty string is never a failure.
namespace OnlineHelpers {

// The namespaced user-id claim: the production web front end followed by
// "/user_id", the same name in every cloud environment.
QString userIdClaimName();

QString userIdFromAccessToken(const std::string& token);
QString userNameFromIdToken(const std::string& token);
QString pictureFromIdToken(const std::string& token);
QString emailFromIdToken(const std::string& token);

} // namespace OnlineHelpers
