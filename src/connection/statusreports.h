#pragma once

namespace qv {

class ConnectionEngine;
class Timer;

// Reports the running link to the management server shortly after it came
// up and then periodically; three answers end the link. Also the two update
// balloons after a sign-in that announced a newer version.
class StatusReports {
public:
    explicit StatusReports(ConnectionEngine& engine) : e_(engine) {}

    void statuscheck1Timer();
    void statuscheck2Timer();
    void statuscheckTimer();
    void vercheckTimer();

private:
    // False when the post failed; the timer then tries again.
    bool report();

    ConnectionEngine& e_;
};

} // namespace qv
