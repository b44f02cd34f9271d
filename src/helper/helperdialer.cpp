/*
 * Carries each dialer operation to the helper service as one blocking bus call and turns the reply
 * back into the dialer's own return shape. Every method goes through call, which sets lastError_
 * and failure_ from the reply. errorNumber serves the methods whose answer is a single error
 * number. The other methods unpack answer lists of a fixed size and treat any other size as
 * failure. Byte counts live locally in sent_ and received_ between refreshes.
 */
#include "helper/helperdialer.h"

#include "helper/dialentrywire.h"
#include "helper/helpercall.h"
#include "helper/helpernames.h"

namespace qv {

HelperDialer::HelperDialer(QDBusConnection bus) : bus_(std::move(bus)) {}

std::optional<QVariantList> HelperDialer::call(const char* method, const QVariantList& arguments) {
    const QDBusMessage reply = HelperCall::call(bus_, method, arguments);
    // Any reply message counts as success here, even one with no values, so callers check the
    // list's size themselves.
    if (reply.type() == QDBusMessage::ReplyMessage) {
        lastError_.clear();
        failure_ = 0;
        return reply.arguments();
    }
    lastError_ = reply.errorMessage();
    // Only the two named refusals get their own numbers; any other error name, such as a timeout
    // or a service that is absent, reads as CannotConnect.
    if (reply.errorName() == QLatin1String(kHelperAccessDenied))
        failure_ = AccessDenied;
    else if (reply.errorName() == QLatin1String(kHelperInvalidArgument))
        failure_ = InvalidParameter;
    else
        failure_ = CannotConnect;
    return std::nullopt;
}

int HelperDialer::errorNumber(const char* method, const QVariantList& arguments) {
    const std::optional<QVariantList> answer = call(method, arguments);
    if (!answer)
        return failure_;
    // A reply with no values reads as CannotConnect rather than success; otherwise the first value
    // is the dialer's own error number.
    return answer->isEmpty() ? CannotConnect : answer->constFirst().toInt();
}

int HelperDialer::setEntryProperties(const QString& name, const DialEntry& entry) {
    // The password goes with the dial parameters only.
    return errorNumber("SetEntryProperties", {name, DialEntryWire::toMap(entry)});
}

int HelperDialer::setEntryDialParams(const QString& name, const QString& user,
                                     const QString& password) {
    return errorNumber("SetEntryDialParams", {name, user, password});
}

int HelperDialer::validateEntryName(const QString& name) {
    return errorNumber("ValidateEntryName", {name});
}

int HelperDialer::deleteEntry(const QString& name) {
    return errorNumber("DeleteEntry", {name});
}

std::optional<QString> HelperDialer::entryPhoneNumber(const QString& name) {
    const std::optional<QVariantList> answer = call("EntryPhoneNumber", {name});
    // The answer must be exactly the pair (found, number); any other size or a false flag gives no
    // number.
    if (!answer || answer->size() != 2 || !answer->at(0).toBool())
        return std::nullopt;
    return answer->at(1).toString();
}

int HelperDialer::getEntryDialParams(const QString& name) {
    return errorNumber("GetEntryDialParams", {name});
}

int HelperDialer::dial(const QString& name, qint64& handle) {
    const std::optional<QVariantList> answer = call("Dial", {name});
    if (!answer)
        return failure_;
    // The answer is (error, handle). handle is written whenever the pair arrived, even with a
    // nonzero error, and is left untouched on a failed or malformed call.
    if (answer->size() != 2)
        return CannotConnect;
    handle = answer->at(1).toLongLong();
    return answer->at(0).toInt();
}

int HelperDialer::stateCode() {
    const std::optional<QVariantList> answer = call("StateCode", {});
    // With no error path of its own, a failed call reads as CannotConnect, the same value
    // errorNumber gives.
    return answer && !answer->isEmpty() ? answer->constFirst().toInt() : CannotConnect;
}

QString HelperDialer::statusText() {
    const std::optional<QVariantList> answer = call("StatusText", {});
    // On failure the status is the bus error text, so the caller sees why the service did not
    // answer instead of an empty status.
    return answer && !answer->isEmpty() ? answer->constFirst().toString() : lastError_;
}

void HelperDialer::currentStatus(qint64 handle) {
    (void)call("CurrentStatus", {qlonglong(handle)});
}

std::optional<QString> HelperDialer::projection(qint64 handle) {
    const std::optional<QVariantList> answer = call("Projection", {qlonglong(handle)});
    if (!answer || answer->size() != 2 || !answer->at(0).toBool())
        return std::nullopt;
    return answer->at(1).toString();
}

std::optional<Dialer::ActiveConnection> HelperDialer::firstActiveConnection() {
    const std::optional<QVariantList> answer = call("FirstActiveConnection", {});
    if (!answer || answer->size() != 3 || !answer->at(0).toBool())
        return std::nullopt;
    return ActiveConnection{answer->at(1).toString(), answer->at(2).toLongLong()};
}

void HelperDialer::hangUp(qint64 handle, int waitMs) {
    (void)call("HangUp", {qlonglong(handle), waitMs});
}

void HelperDialer::setStatisticsHandle(qint64 handle) {
    (void)call("SetStatisticsHandle", {qlonglong(handle)});
}

void HelperDialer::refreshStatistics() {
    const std::optional<QVariantList> answer = call("RefreshStatistics", {});
    // The counts keep their last good values when the answer is missing or is not exactly two
    // values.
    if (!answer || answer->size() != 2)
        return;
    sent_ = answer->at(0).toUInt();
    received_ = answer->at(1).toUInt();
}

void HelperDialer::resetStatistics() {
    (void)call("ResetStatistics", {});
    // The local counts are zeroed whether or not the service accepted the reset.
    sent_ = 0;
    received_ = 0;
}

} // namespace qv
