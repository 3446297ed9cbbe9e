// Starts a program on the current X display and reports when its top-level
// windows are mapped and unmapped, in milliseconds since just before the
// program was started. Event-driven: it listens to the root window's structure
// events instead of polling the window tree.
//
//   tqm-bench-windows [--timeout S] --mark LABEL=TITLE... {--until|--until-gone} LABEL -- PROGRAM
//   [ARGS...]
//
// Prints "MAP LABEL ms" / "UNMAP LABEL ms" for windows whose title begins with
// a mark's TITLE, and ends the program (SIGTERM) once the --until window has
// been mapped (--until-gone: unmapped again), or at the time-out.

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Mark {
    std::string label;
    std::string titlePrefix;
};

// Milliseconds on a clock that setting the time of day does not move, so differences between two
// calls are true durations: 12 s and 345600000 ns give 12345.6.
double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
    // A failed request leaves a null reply, which becomes XCB_ATOM_NONE; free accepts null.
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// Waits for the server's answer. A failed request, a property that is not set and one of another
// type all come back as an empty string, which main takes as the sign to try the older title
// property.
std::string property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    // The length counts 32-bit units, so up to 4096 bytes of the title are fetched.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, name, type, 0, 1024), nullptr);
    std::string text;
    if (reply) {
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return text;
}

int usage() {
    std::fprintf(stderr, "usage: tqm-bench-windows [--timeout S] --mark LABEL=TITLE... "
                         "{--until|--until-gone} LABEL -- PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

// Exits with 0 when the --until event was seen, 1 when it was not or there is no display, and 2
// for a bad command line.
int main(int argc, char** argv) {
    std::vector<Mark> marks;
    std::string until;
    bool untilGone = false;
    double timeoutMs = 30000;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--")
            break;
        // Each option takes a value, so one standing last is an error.
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (arg == "--timeout") {
            timeoutMs = std::atof(value.c_str()) * 1000.0;
        } else if (arg == "--until" || arg == "--until-gone") {
            until = value;
            untilGone = arg == "--until-gone";
        } else if (arg == "--mark") {
            // The first '=' splits, so "main=T=1" has the label "main" and the title prefix "T=1".
            const size_t eq = value.find('=');
            if (eq == std::string::npos)
                return usage();
            marks.push_back({value.substr(0, eq), value.substr(eq + 1)});
        } else {
            return usage();
        }
    }
    // i rests on "--" or on argc; this refuses both a missing "--" and one with no program after
    // it.
    if (i + 1 >= argc || marks.empty() || until.empty())
        return usage();
    char** program = argv + i + 1;

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "tqm-bench-windows: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Selected before the child exists, so its first window cannot be missed. The mask reports
    // map, unmap and destroy events of the root's direct children, whichever client owns them.
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t netName = atom(x, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(x, "UTF8_STRING");
    xcb_flush(x);

    // Taken before fork, so the figures include the cost of starting the process.
    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(program[0], program);
        std::perror("tqm-bench-windows: exec");
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }

    std::map<xcb_window_t, std::string> mapped; // window -> label
    bool done = false;
    bool childGone = false;
    pollfd watch{xcb_get_file_descriptor(x), POLLIN, 0};
    while (!done && !childGone && nowMs() - start < timeoutMs) {
        // The child's exit does not wake poll, so the 20 ms limit bounds how late it and the
        // time-out are noticed.
        poll(&watch, 1, 20);
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            // Read before the title is fetched, so that round trip does not add to the figure.
            const double at = nowMs() - start;
            // The top bit marks events sent by another client; without it the type compares equal
            // either way.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                std::string title = property(x, map->window, netName, utf8);
                if (title.empty())
                    title = property(x, map->window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
                for (const Mark& mark : marks) {
                    // The first matching mark in command-line order wins, so a longer prefix must
                    // precede a shorter one it begins with. A title shorter than the prefix does
                    // not match.
                    if (title.compare(0, mark.titlePrefix.size(), mark.titlePrefix) == 0) {
                        mapped[map->window] = mark.label;
                        std::printf("MAP %s %.1f\n", mark.label.c_str(), at);
                        done = done || (!untilGone && mark.label == until);
                        break;
                    }
                }
            } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
                const xcb_window_t window =
                    type == XCB_UNMAP_NOTIFY
                        ? reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window
                        : reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
                const auto found = mapped.find(window);
                if (found != mapped.end()) {
                    std::printf("UNMAP %s %.1f\n", found->second.c_str(), at);
                    done = done || (untilGone && found->second == until);
                    // A window destroyed after its unmap is no longer found, so it is reported
                    // once.
                    mapped.erase(found);
                }
            }
            std::free(event);
        }
        // Output to a pipe is held back by stdio; this hands it on after each pass.
        std::fflush(stdout);
        int status = 0;
        // This also reaps the child, after which its pid must not be signalled; childGone guards
        // that below.
        childGone = waitpid(child, &status, WNOHANG) == child;
    }
    if (!childGone) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    xcb_disconnect(x);
    return done ? 0 : 1;
}
