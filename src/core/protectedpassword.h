#pragma once

#include "core/secretstore.h"

#include <QString>

namespace qv {

// The remembered password never reaches the settings file in clear text:
// the file holds a reference into the secret store. A stored value without
// that form is an old clear-text value and is read as it is.
class ProtectedPassword {
public:
    static constexpr auto marker = "qvsecret:";

    explicit ProtectedPassword(SecretStore* store) : store_(store) {}

    // The form to store; empty when no secret store answers, so the
    // password is then not remembered.
    QString protect(const QString& password) const;
    // The password for a stored value; empty when its secret is gone.
    QString unprotect(const QString& stored) const;
    // Removes the remembered password from the secret store; false when
    // there was none or no store answers.
    [[nodiscard]] bool forget() const;

    static bool isProtected(const QString& stored);

private:
    SecretStore* store_;
};

} // namespace qv
