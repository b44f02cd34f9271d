/*
 * Uses a self-pipe: the signal handler writes the signal number as one byte into a process-wide
 * socket pair, and a QSocketNotifier on the other end wakes the event loop, where readSignal
 * drains the bytes and calls received_ once for each.
 */
#include "ui/unixsignalwatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

// One pair for the process: a signal handler may touch nothing else.
int signalPipe[2] = {-1, -1};

// errno is saved and restored so the interrupted code never sees the write's error; a failed write
// is ignored, so a signal is lost when the socket is full.
void onSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> numbers,
                                     std::function<void(int)> received, QObject* parent)
    : QObject(parent), received_(std::move(received)), signals_(numbers) {
    // The pair is created once and shared by every watcher; if socketpair fails, no handlers are
    // installed.
    if (signalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UnixSignalWatcher::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : signals_)
        ::sigaction(number, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher() {
    for (int number : signals_)
        ::signal(number, SIG_DFL);
}

void UnixSignalWatcher::readSignal() {
    unsigned char byte = 0;
    // The socket is non-blocking, so the loop ends when it is empty instead of waiting.
    while (::read(signalPipe[0], &byte, 1) == 1) {
        try {
            if (received_)
                received_(byte);
        } catch (...) {
        }
    }
}

} // namespace qv
