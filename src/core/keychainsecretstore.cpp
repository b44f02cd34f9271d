/*
 * Stores, reads and removes secrets through QtKeychain jobs under one service name, turning each
 * asynchronous job into a blocking call. Each method creates its job and hands it to runJob.
 * runJob spins a local event loop until the job's finished signal or the time-out, and the method
 * then schedules the job for deletion.
 */
#include "core/keychainsecretstore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace qv {

namespace {

// Runs a keychain job to its end (or to the time-out) while the event loop
// keeps turning; the job's own thread answers through signals.
bool runJob(QKeychain::Job& job, int timeoutMs) {
    // The caller deletes the job itself, after runJob returns. With the insecure fallback off, a
    // session without a keychain backend makes the job fail instead of storing the secret
    // elsewhere.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // A job that finishes during start() never enters the loop; a job still running at the
    // time-out returns false.
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : service_(std::move(service)), timeoutMs_(timeoutMs) {}

bool KeychainSecretStore::write(const QString& key, const QString& secret) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(secret);
    const bool ok = runJob(*job, timeoutMs_);
    job->deleteLater();
    return ok;
}

std::optional<QString> KeychainSecretStore::read(const QString& key) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    std::optional<QString> result;
    // A failed or timed-out read gives nullopt, not an empty string.
    if (runJob(*job, timeoutMs_))
        result = job->textData();
    job->deleteLater();
    return result;
}

bool KeychainSecretStore::remove(const QString& key) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    const bool ok = runJob(*job, timeoutMs_);
    job->deleteLater();
    return ok;
}

} // namespace qv
