#pragma once

#include <QString>
#include <array>
#include <memory>

namespace qv {

class HttpTransport;

using Fields5 = std::array<QString, 5>;
using Fields10 = std::array<QString, 10>;

// The text helper: one value with the splitting and replacing rules that
// every "|"-, "-"- and ","-separated record of the system is read with.
class strings {
public:
    enum ReplaceFlag { ReplaceFirst = 0, ReplaceAll = 1, IgnoreCase = 2 };

    strings() = default;
    explicit strings(QString value) : f_string(std::move(value)) {}
    virtual ~strings() = default;

    void setvalue(const QString& text) { f_string = text; }
    const QString& getvalue() const { return f_string; }

    // GET through transport; the reply, or empty on any failure.
    QString httpget(HttpTransport& transport, const QString& url, bool keep);

    void split5(Fields5& fields, const QString& delimiter) const;
    void split10(Fields10& fields, const QString& delimiter) const;

    QString replaceall(const QString& find, const QString& replacement, bool keep,
                       int flags = ReplaceAll);

    // The splitting rule: an empty piece before a delimiter is dropped, the
    // piece after the last delimiter is always kept (even when empty).
    static QStringList pieces(const QString& value, const QString& delimiter);

protected:
    QString f_string;
    QString f_backup;
};

// Reference-counted use of the helper: created per task, freed with the
// last reference.
using Istrings = std::shared_ptr<strings>;

inline Istrings makestrings(QString value = {}) {
    return std::make_shared<strings>(std::move(value));
}

} // namespace qv
