// Start-up figures of the real client on an X server: from process start to
// the sign-in window drawn, and from pressing the sign-in key to the main
// window drawn (the catalogue is loaded before it shows). Each run starts
// the client afresh with the command given, signs in with xdotool and ends
// it with SIGTERM. A window counts as drawn once it is mapped and a few rows
// across it hold more than one colour (Qt has painted its widgets).
//
//   bench_startup_lab [--runs N] [--user U --password P] [--keep] -- COMMAND...
//
// --keep leaves the last run's client signed in and prints "kept PID WINDOW"
// (its main window), for measurements that go on from there.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

// Interns the atom named `name` and returns XCB_ATOM_NONE when the server sends no reply. xcb
// replies are allocated with malloc, so each is released with std::free, here and below.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

// Reads `_NET_WM_NAME` first and falls back to the older WM_NAME, decoding either one as UTF-8. At
// most 256 four-byte units are read, so a longer name is cut off. The first non-empty name wins;
// when neither property is set the result is empty.
QString windowName(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netName) {
    for (xcb_atom_t property : {netName, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        if (!r)
            continue;
        const int length = xcb_get_property_value_length(r);
        const QString name =
            QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)), length);
        std::free(r);
        if (!name.isEmpty())
            return name;
    }
    return {};
}

// A mapped top-level window whose name holds `title`, not one of `skip`,
// that Qt has painted; 0 while there is none.
xcb_window_t drawnWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t netName,
                         const QString& title, const std::set<xcb_window_t>& skip) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return 0;
    xcb_window_t found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // The X server lists a root's children from the bottom of the stack to the top, so walking
    // backwards checks the topmost window first. The loop stops at the first match.
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && !found; --i) {
        const xcb_window_t w = children[i];
        if (skip.count(w))
            continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable || !windowName(c, w, netName).contains(title))
            continue;
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        if (!g)
            continue;
        const int width = g->width, height = g->height;
        std::free(g);
        // Rows at a third, a half and two thirds of the height.
        std::set<uint32_t> colours;
        for (int row : {height / 3, height / 2, 2 * height / 3}) {
            // Fetches one row of `width` pixels as a Z pixmap with every plane, so the row's
            // pixels arrive as packed bytes.
            xcb_get_image_reply_t* image =
                xcb_get_image_reply(c,
                                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, int16_t(row),
                                                  uint16_t(width), 1, ~0u),
                                    nullptr);
            if (!image)
                continue;
            const int bytes = xcb_get_image_data_length(image);
            const uint8_t* data = xcb_get_image_data(image);
            // Reads the row as 4-byte pixels and keeps the low 24 bits, so padding or alpha never
            // makes two pixels differ. For example, a 797-pixel row gives 3188 bytes, which is 797
            // pixels.
            for (int x = 0; x + 4 <= bytes; x += 4) {
                uint32_t pixel;
                std::memcpy(&pixel, data + x, 4);
                colours.insert(pixel & 0xffffff);
            }
            std::free(image);
        }
        // At least three distinct colours across the three rows count as painted. A plain
        // background with a single frame colour gives two colours and does not count yet.
        if (colours.size() > 2)
            found = w;
    }
    std::free(tree);
    return found;
}

// Works on a copy of `command` because argv needs non-const `char*`. When `quiet` is set, the
// child's stdout and stderr are reopened on /dev/null, and the parent's streams are left alone.
// posix_spawnp looks up argv[0] on PATH, so `command` must not be empty. Returns whether the
// process was started; it does not wait for it.
bool run(const std::vector<QByteArray>& command, pid_t* pid, bool quiet) {
    std::vector<char*> argv;
    std::vector<QByteArray> words = command;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const int error = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0;
}

// True only when the command starts, exits normally and has exit status 0. Its output is always
// discarded.
bool runAndWait(const std::vector<QByteArray>& command) {
    pid_t pid = 0;
    if (!run(command, &pid, true))
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An even count averages the two middle values, so {4, 1, 3, 2} sorts to 1 2 3 4 and gives 2.5. An
// empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 10;
    QByteArray user = "demo", password = "demo123";
    bool keep = false;
    std::vector<QByteArray> command;
    // Everything after `--` is taken as the client command exactly as given. Unknown words are
    // skipped one at a time. `--keep` is checked before the bounds test so it can also come last.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--")) {
            for (int j = i + 1; j < args.size(); ++j)
                command.push_back(args[j].toLocal8Bit());
            break;
        }
        if (args[i] == QStringLiteral("--keep")) {
            keep = true;
            continue;
        }
        // A valued option with nothing after it ends parsing, leaving that setting at its default.
        if (i + 1 >= args.size())
            break;
        if (args[i] == QStringLiteral("--runs"))
            runs = args[++i].toInt();
        else if (args[i] == QStringLiteral("--user"))
            user = args[++i].toUtf8();
        else if (args[i] == QStringLiteral("--password"))
            password = args[++i].toUtf8();
    }
    // A non-numeric `--runs` converts to 0 and lands here as well.
    if (command.empty() || runs <= 0) {
        std::fprintf(stderr, "usage: bench_startup_lab [--runs N] -- COMMAND...\n");
        return 2;
    }
    int screen = 0;
    // A null display name makes xcb use $DISPLAY. xcb_connect always returns a connection object,
    // so failure shows only through the error check.
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup: no X server at $DISPLAY\n");
        return 2;
    }
    // Takes the root of the first screen listed in the setup; `screen` is not used to choose one.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const QString title = QStringLiteral("Qorvane");

    std::vector<double> signinMs, mainMs;
    bool ok = true;
    // The loop ends at the first run that fails.
    for (int r = 0; r < runs && ok; ++r) {
        // Windows of anything else already on the screen do not count.
        std::set<xcb_window_t> before;
        // Snapshots the top-level windows present before the launch, so that no earlier window can
        // be mistaken for the client's.
        if (xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
            const xcb_window_t* ch = xcb_query_tree_children(t);
            for (int i = 0; i < xcb_query_tree_children_length(t); ++i)
                before.insert(ch[i]);
            std::free(t);
        }
        // The clock starts before the spawn, so the spawn's own cost counts toward the sign-in
        // figure.
        QElapsedTimer clock;
        clock.start();
        pid_t client = 0;
        if (!run(command, &client, true)) {
            std::fprintf(stderr, "startup: cannot start the client\n");
            return 2;
        }
        xcb_window_t signin = 0;
        // Polls every 2 ms. It gives up after 60 s or once the client has exited; waitpid with
        // WNOHANG also reaps the exited client.
        while (!(signin = drawnWindow(c, root, netName, title, before))) {
            if (clock.elapsed() > 60000 || waitpid(client, nullptr, WNOHANG) == client) {
                ok = false;
                break;
            }
            usleep(2000);
        }
        if (!ok)
            break;
        signinMs.push_back(double(clock.nsecsElapsed()) / 1e6);

        // The credentials, untimed; then the key that signs in.
        const QByteArray id = QByteArray::number(signin);
        (void)runAndWait({"xdotool", "windowfocus", "--sync", id});
        (void)runAndWait({"xdotool", "type", "--delay", "10", user});
        (void)runAndWait({"xdotool", "key", "Tab"});
        (void)runAndWait({"xdotool", "type", "--delay", "10", password});
        // The sign-in window is skipped too, so only a second, different window whose name holds
        // the title can end this wait.
        std::set<xcb_window_t> skip = before;
        skip.insert(signin);
        // Restarting here means the time to run the xdotool Return command is included in the main
        // window figure.
        clock.restart();
        (void)runAndWait({"xdotool", "key", "Return"});
        xcb_window_t main = 0;
        while (!(main = drawnWindow(c, root, netName, title, skip))) {
            if (clock.elapsed() > 60000 || waitpid(client, nullptr, WNOHANG) == client) {
                ok = false;
                break;
            }
            usleep(2000);
        }
        if (ok)
            mainMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Only the last run, and only when it succeeded, is kept. The function returns without
        // SIGTERM, so the client stays running for later measurements.
        if (ok && keep && r == runs - 1) {
            std::printf("  run %2d: sign-in window %8.1f ms, main window %8.1f ms\n", r + 1,
                        signinMs.back(), mainMs.back());
            std::printf("kept %d %u\n", int(client), unsigned(main));
            xcb_disconnect(c);
            return 0;
        }
        ::kill(client, SIGTERM);
        QElapsedTimer ending;
        ending.start();
        while (waitpid(client, nullptr, WNOHANG) != client) {
            if (ending.elapsed() > 20000) {
                ::kill(client, SIGKILL);
                waitpid(client, nullptr, 0);
                break;
            }
            usleep(10000);
        }
        // A main window that never appeared is printed as -1.0 ms.
        std::printf("  run %2d: sign-in window %8.1f ms, main window %8.1f ms\n", r + 1,
                    signinMs.back(), mainMs.empty() || !ok ? -1.0 : mainMs.back());
        std::fflush(stdout);
    }
    xcb_disconnect(c);
    if (!ok) {
        std::printf("startup: a window did not appear within a minute (run %zu)\n",
                    signinMs.size() + (ok ? 0 : 1));
        return 1;
    }
    // Reaching this line means every run succeeded, so both lists hold `runs` entries.
    std::printf("startup: median of %d runs: process start to sign-in window drawn %.1f ms; "
                "sign-in key to main window drawn %.1f ms\n",
                runs, median(signinMs), median(mainMs));
    return 0;
}
