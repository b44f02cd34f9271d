/*
 * Decides per bus sender whether a call may proceed and caches each yes in allowed_ by unique bus
 * name. check answers from the cache first; if polkit's service is registered it asks polkit
 * asynchronously, and otherwise it gets the sender's uid from the bus daemon and tests group
 * membership. The constructor subscribes to NameOwnerChanged so that nameOwnerChanged drops an
 * entry once its connection is gone. Every outcome reaches the caller through the Answer callback,
 * either at once or from the polkit reply.
 */
#include "helper/callerauthority.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVarLengthArray>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr char kPolkitService[] = "org.freedesktop.PolicyKit1";
constexpr char kPolkitPath[] = "/org/freedesktop/PolicyKit1/Authority";
constexpr char kPolkitInterface[] = "org.freedesktop.PolicyKit1.Authority";
// Passed as CheckAuthorization's flags, letting polkit ask the user to authenticate.
constexpr uint kAllowUserInteraction = 1;
// A person may take a while to type a password into the agent's window.
constexpr int kPolkitTimeoutMs = 5 * 60 * 1000;

} // namespace

CallerAuthority::CallerAuthority(QDBusConnection bus, QString action, QString group,
                                 QObject* parent)
    : QObject(parent), bus_(std::move(bus)), action_(std::move(action)), group_(std::move(group)) {
    bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                 SLOT(nameOwnerChanged(QString, QString, QString)));
}

void CallerAuthority::nameOwnerChanged(const QString& name, const QString&,
                                       const QString& newOwner) {
    // A unique name is never given out again, but a cache entry for it is
    // of no more use once its connection is gone.
    if (newOwner.isEmpty())
        allowed_.remove(name);
}

bool CallerAuthority::uidInGroup(uint uid, const QString& group) {
    // Root passes without any lookup.
    if (uid == 0)
        return true;
    // A group or user record larger than these 4096-byte buffers makes the lookup fail, and the
    // answer is then false.
    QVarLengthArray<char, 4096> buffer(4096);
    struct group g {};
    struct group* found = nullptr;
    if (getgrnam_r(group.toLocal8Bit().constData(), &g, buffer.data(), buffer.size(), &found) !=
            0 ||
        found == nullptr)
        return false;
    const gid_t wanted = found->gr_gid;
    passwd pw{};
    passwd* user = nullptr;
    QVarLengthArray<char, 4096> userBuffer(4096);
    if (getpwuid_r(uid, &pw, userBuffer.data(), userBuffer.size(), &user) != 0 || user == nullptr)
        return false;
    // getgrouplist returns -1 when the user has more than count groups and sets count to the
    // number needed, so the second call, on the resized list, receives them all.
    int count = 64;
    QList<gid_t> groups(count);
    if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    // count now holds the number actually filled, so the unused tail is cut before searching;
    // pw_gid is in the list, so a primary group counts.
    groups.resize(count);
    return groups.contains(wanted);
}

void CallerAuthority::check(const QString& sender, Answer answer) {
    if (allowed_.contains(sender)) {
        answer(true, {});
        return;
    }
    QDBusConnectionInterface* daemon = bus_.interface();
    if (daemon == nullptr) {
        answer(false, QStringLiteral("the bus daemon cannot be asked who is calling"));
        return;
    }
    // With polkit on the bus, polkit alone decides; its refusal is not followed by the group rule.
    if (daemon->isServiceRegistered(QString::fromLatin1(kPolkitService)).value()) {
        askPolkit(sender, std::move(answer));
        return;
    }
    // The uid comes from the bus daemon's record of the sender's connection, not from anything in
    // the call.
    const QDBusReply<uint> uid = daemon->serviceUid(sender);
    if (!uid.isValid()) {
        answer(false,
               QStringLiteral("the caller cannot be identified: %1").arg(uid.error().message()));
        return;
    }
    if (!uidInGroup(uid.value(), group_)) {
        answer(false, QStringLiteral("user %1 is neither root nor in the group %2")
                          .arg(uid.value())
                          .arg(group_));
        return;
    }
    // Cached only after the group test has passed; refusals are never cached, so they are checked
    // afresh each time.
    allowed_.insert(sender);
    answer(true, {});
}

void CallerAuthority::askPolkit(const QString& sender, Answer answer) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPolkitService), QString::fromLatin1(kPolkitPath),
        QString::fromLatin1(kPolkitInterface), QStringLiteral("CheckAuthorization"));
    // Subject (sa{sv}): the caller's bus name, which polkit resolves to its
    // process and user through the bus daemon itself.
    QDBusArgument subject;
    subject.beginStructure();
    subject << QStringLiteral("system-bus-name");
    subject.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    subject.beginMapEntry();
    subject << QStringLiteral("name") << QDBusVariant(sender);
    subject.endMapEntry();
    subject.endMap();
    subject.endStructure();
    QDBusArgument details;
    details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    details.endMap();
    // Arguments in CheckAuthorization order: subject, action id, empty details, flags and an empty
    // cancellation id.
    call << QVariant::fromValue(subject) << action_ << QVariant::fromValue(details)
         << kAllowUserInteraction << QString();

    // Parented to this object, so a pending check goes with it; the handler deletes the watcher
    // once the reply arrives.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kPolkitTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, sender, answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusMessage reply = w->reply();
                // An error reply, including a timeout after five minutes, or a reply without
                // arguments counts as a refusal.
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    answer(false,
                           QStringLiteral("polkit gave no answer: %1").arg(reply.errorMessage()));
                    return;
                }
                // (bba{ss}): is authorized, is challenge, details.
                bool authorized = false;
                bool challenge = false;
                const QDBusArgument result = reply.arguments().at(0).value<QDBusArgument>();
                result.beginStructure();
                // Only the first two members are read; the details map is left unread.
                result >> authorized >> challenge;
                if (!authorized) {
                    answer(false,
                           QStringLiteral("polkit does not allow %1 for this caller").arg(action_));
                    return;
                }
                // A caller that left while polkit was asked must not leave a
                // yes behind.
                QDBusConnectionInterface* daemon = bus_.interface();
                // A sender that left during authentication still gets its yes, but nothing is
                // cached, since its NameOwnerChanged has already passed.
                if (daemon != nullptr && daemon->isServiceRegistered(sender).value())
                    allowed_.insert(sender);
                answer(true, {});
            });
}

} // namespace qv
