#pragma once

#include "core/settingsfiles.h"
#include "core/strings.h"

#include <QSettings>
#include <memory>

namespace qv {

enum class RegistryRoot { CurrentUser, LocalMachine };

// The settings store helper: a text helper that also opens one key of the
// store and reads and writes its named values. Keys are paths with "\"
// separators ("Software\zovorizi"); each root is one INI file. Booleans are
// stored as 0 and 1, strings as strings. Every call reports failure as a
// value; nothing throws.
class strings4 : public strings {
public:
    explicit strings4(SettingsFiles files = SettingsFiles::standard());

    void setroot(RegistryRoot root);
    // Opens f_prekey + "\" + path (one leading "\" dropped); without the
    // create flag a key that holds nothing counts as missing.
    bool openkey(const QString& path, bool create);
    void selectvalue(const QString& name) { f_name = name; }

    // The selected value's text if it exists (or when no name is selected),
    // else empty; with keep the text also becomes the helper's value.
    QString readstring(bool keep);
    bool readbool();
    int readint();
    bool valueexists(const QString& name);
    bool writestring(const QString& text);
    bool writebool(bool value);

    RegistryRoot root() const { return f_root; }
    const QString& key() const { return f_key; }

private:
    QString settingsKey(const QString& name) const;
    bool write(const QVariant& value);

    SettingsFiles files_;
    std::unique_ptr<QSettings> f_reg;
    RegistryRoot f_root = RegistryRoot::CurrentUser;
    QString f_prekey;
    QString f_key;
    QString f_name;
    QString f_bkey;
    QString group_;
};

using Istrings4 = std::shared_ptr<strings4>;

} // namespace qv
