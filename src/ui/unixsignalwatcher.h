#pragma once

#include <QObject>
#include <functional>
#include <initializer_list>

class QSocketNotifier;

namespace qv {

// Turns the termination signals (a kill, Ctrl+C, a closed terminal) into a
// call on the event loop, so the client can run its exit sequence and put
// the machine back instead of dying with its routes and DNS changed. The
// handler itself only writes a byte to a socket; everything else runs in
// the loop.
class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    UnixSignalWatcher(std::initializer_list<int> numbers, std::function<void(int)> received,
                      QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

private:
    void readSignal();

    std::function<void(int)> received_;
    QSocketNotifier* notifier_ = nullptr;
    QList<int> signals_;
};

} // namespace qv
