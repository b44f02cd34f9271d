#pragma once

#include <memory>

class QWidget;

namespace qv {

// The client: builds the real back ends, wires the procedures to the
// windows, runs the sign-in and then the main window's event loop.
class Application {
public:
    Application();
    ~Application();
    int run();

private:
    void openRegister(QWidget* parent);

    struct Parts;
    std::unique_ptr<Parts> p_;
};

} // namespace qv
