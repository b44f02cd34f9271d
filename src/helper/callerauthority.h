#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

namespace qv {

// Decides whether the sender of a call on the bus may change the machine.
// With polkit on the bus, polkit decides for the action (the sender's bus
// name is the subject, so polkit identifies the process itself and may ask
// the user to authenticate); without it, root and the members of the group
// may. The caller's identity always comes from the bus daemon, never from
// the call. A yes holds for that bus name until the name is gone.
class CallerAuthority : public QObject {
    Q_OBJECT
public:
    // allowed false comes with why, fit to show the caller.
    using Answer = std::function<void(bool allowed, const QString& why)>;

    CallerAuthority(QDBusConnection bus, QString action, QString group, QObject* parent = nullptr);

    // Answers at once from the cache or the groups, later from polkit.
    void check(const QString& sender, Answer answer);

    // Whether uid is root or a member of the group (primary or supplementary).
    static bool uidInGroup(uint uid, const QString& group);

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void askPolkit(const QString& sender, Answer answer);

    QDBusConnection bus_;
    QString action_;
    QString group_;
    QSet<QString> allowed_;
};

} // namespace qv
