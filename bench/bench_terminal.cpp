// The program as a terminal sees it: the built binary on the simulated
// adapter in an 80 x 25 pty (TERM=tmux-256color). Measures the time from
// start to the painted form, and the bytes sent for the first paint and for
// one cursor move (Tab: field 1 to field 6), the baseline for later changes;
// also the bytes of the whole repaint when a too small terminal grows again.
//
// The end of a paint is found by silence: the time of a burst is the time of
// its last byte, taken once nothing more came for `quiet_ms`.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int quiet_ms = 150;

std::string binary_path() {
    if (const char* p = std::getenv("PAGERPROG_BINARY")) return p;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "pagerprog";
    std::string dir(self, std::size_t(n));
    dir = dir.substr(0, dir.rfind('/'));                 // build/bench
    return dir.substr(0, dir.rfind('/')) + "/pagerprog"; // build/pagerprog
}

struct Burst {
    std::size_t bytes = 0;
    Clock::time_point last{};
    bool ok = false;
};

// Reads until `quiet_ms` pass without output (after at least one byte, or
// after 5 s with nothing at all).
Burst read_burst(int fd) {
    Burst b;
    char buf[8192];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, b.bytes ? quiet_ms : 5000);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return b;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return b;
        b.bytes += std::size_t(n);
        b.last = Clock::now();
        b.ok = true;
    }
}

void BM_TerminalPaint(benchmark::State& state) {
    const std::string bin = binary_path();
    double paint_bytes = 0, move_bytes = 0, regrow_bytes = 0, runs = 0;
    for (auto _ : state) {
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        int master = -1;
        const Clock::time_point start = Clock::now();
        pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            setenv("TERM", "tmux-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            execl(bin.c_str(), bin.c_str(), "--simulate", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) {
            state.SkipWithError("forkpty failed");
            break;
        }
        Burst paint = read_burst(master);
        if (!paint.ok) {
            state.SkipWithError(("no output from " + bin).c_str());
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(master);
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(paint.last - start).count());
        // One cursor move: Tab takes the cursor from field 1 to field 6.
        if (write(master, "\t", 1) != 1) state.SkipWithError("write to pty failed");
        Burst move = read_burst(master);
        // Too small (the notice), then 80 x 25 again: the form is sent anew.
        struct winsize small = ws;
        small.ws_row = 20;
        ioctl(master, TIOCSWINSZ, &small);
        read_burst(master);
        ioctl(master, TIOCSWINSZ, &ws);
        Burst regrow = read_burst(master);
        paint_bytes += double(paint.bytes);
        move_bytes += double(move.bytes);
        regrow_bytes += double(regrow.bytes);
        runs += 1;
        if (write(master, "\033", 1) != 1) state.SkipWithError("write to pty failed");
        read_burst(master);
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the program did not end with status 0 after Esc");
    }
    if (runs > 0) {
        state.counters["paint_bytes"] = paint_bytes / runs;
        state.counters["move_bytes"] = move_bytes / runs;
        state.counters["regrow_bytes"] = regrow_bytes / runs;
    }
}

BENCHMARK(BM_TerminalPaint)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
