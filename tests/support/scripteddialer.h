/*
 * Stands in for the dial service: tests set the integer each operation returns and the state the
 * dial reports, and read back the entries, credentials, call log and handles it recorded. dial()
 * hands out nextHandle and resets both states to dialling. settle() or connect() then moves the
 * reported state and the link's state together, and currentStatus() copies the link's state into
 * what stateCode() and statusText() report. hangUp() of the dialled handle ends the dial. Byte
 * counts are reported relative to the base captured by the last resetStatistics().
 */
#pragma once

#include "connection/dialer.h"

#include <QMap>
#include <QStringList>

namespace qv::test {

// The remote access service as a script: the test sets what each operation
// answers and moves the dial's state; every call is recorded.
class ScriptedDialer : public Dialer {
public:
    // Answers.
    int setPropertiesResult = 0;
    // Zero means success for each of these; any other value is returned unchanged as the call's
    // failure code.
    int setParamsResult = 0;
    int getParamsResult = 0;
    int dialResult = 0;
    qint64 nextHandle = 7;
    // The dial's state: what notifications and queries report.
    int state = 0;
    QString text = QStringLiteral("Dialling");
    // A status query of the link's handle finds this (601 for other handles).
    int linkState = 0;
    QString linkText;
    quint32 sent = 0;
    quint32 received = 0;
    std::optional<QString> address;

    // Recorded.
    QMap<QString, DialEntry> entries;
    QMap<QString, QPair<QString, QString>> params;
    QStringList calls;
    // Handle of the current dial: 0 before any dial and again after it is hung up.
    qint64 dialled = 0;
    qint64 statisticsHandle = -1;
    quint32 sentBase = 0;
    quint32 receivedBase = 0;

    // Moves the running dial (and its link) to a state.
    void settle(int code, const QString& statusText = {}) {
        // Both states are set together, so a later status query of the dialled handle reports the
        // same code and text.
        state = linkState = code;
        text = linkText = statusText;
    }
    void connect() { settle(Connected, QStringLiteral("Connected/Online")); }

    int setEntryProperties(const QString& name, const DialEntry& entry) override {
        calls << "properties " + name;
        // A failing result leaves the entry unstored, so validateEntryName and entryPhoneNumber do
        // not see it afterwards.
        if (setPropertiesResult == 0)
            entries.insert(name, entry);
        return setPropertiesResult;
    }
    int setEntryDialParams(const QString& name, const QString& user,
                           const QString& password) override {
        calls << "params " + name;
        // Unlike properties, the credentials are recorded whatever result is returned.
        params.insert(name, {user, password});
        return setParamsResult;
    }
    int validateEntryName(const QString& name) override {
        if (name.isEmpty())
            return InvalidName;
        // An empty name is invalid, a stored name already exists, and any other name is free (0).
        return entries.contains(name) ? EntryExists : 0;
    }
    int deleteEntry(const QString& name) override {
        calls << "delete " + name;
        return entries.remove(name) ? 0 : CannotFindEntry;
    }
    std::optional<QString> entryPhoneNumber(const QString& name) override {
        if (!entries.contains(name))
            return std::nullopt;
        return entries.value(name).localPhoneNumber;
    }
    int getEntryDialParams(const QString& name) override {
        calls << "load " + name;
        return getParamsResult;
    }
    int dial(const QString& name, qint64& handle) override {
        calls << "dial " + name;
        if (dialResult != 0) {
            // A refused dial keeps the earlier handle and state and changes only the status text.
            text = QStringLiteral("refused");
            return dialResult;
        }
        handle = dialled = nextHandle;
        state = linkState = 0;
        text = QStringLiteral("Dialling");
        return 0;
    }
    int stateCode() override { return state; }
    QString statusText() override { return text; }
    void currentStatus(qint64 handle) override {
        // Handle 0 never matches, even before a dial, when dialled is also 0.
        if (handle != 0 && handle == dialled) {
            state = linkState;
            text = linkText;
        } else {
            state = InvalidHandle;
        }
    }
    std::optional<QString> projection(qint64 handle) override {
        return handle == dialled ? address : std::nullopt;
    }
    std::optional<ActiveConnection> firstActiveConnection() override { return std::nullopt; }
    void hangUp(qint64 handle, int waitMs) override {
        calls << QString("hang up %1 %2").arg(handle).arg(waitMs);
        // Only the dialled handle ends the dial; any other handle is just logged.
        if (handle == dialled) {
            dialled = 0;
            state = linkState = Disconnected;
        }
    }
    void setStatisticsHandle(qint64 handle) override { statisticsHandle = handle; }
    void refreshStatistics() override { calls << "refresh"; }
    // Counts since the last resetStatistics(): with sent at 150 and a base of 100 this reports 50.
    quint32 bytesSent() const override { return sent - sentBase; }
    quint32 bytesReceived() const override { return received - receivedBase; }
    void resetStatistics() override {
        sentBase = sent;
        receivedBase = received;
    }
};

} // namespace qv::test
