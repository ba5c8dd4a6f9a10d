// Starts the ppfuse test server on a fresh temporary directory: DIR/dev holds
// the emulated parportN files, DIR/proc the parport tree with their bases.
// Header-only, for the tests and the benchmark alike.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ppdev/ppdev.h"

namespace pager::fuse_test {

class FuseServer {
  public:
    // `args` are ppfuse's options after the mount point, e.g. "--adapter=1".
    explicit FuseServer(const std::string& binary, std::vector<std::string> args = {}) {
        char tmpl[] = "/tmp/ppfuse.XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir_ = tmpl;
        std::filesystem::create_directories(dev());
        args.insert(args.begin(), {binary, dev(), "--proc=" + proc()});
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Mounted when the state file shows through.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            struct stat st {};
            if (stat((dev() + "/state").c_str(), &st) == 0) {
                mounted_ = true;
                break;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~FuseServer() {
        stop();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    FuseServer(const FuseServer&) = delete;
    FuseServer& operator=(const FuseServer&) = delete;

    bool mounted() const { return mounted_; }
    std::string dev() const { return dir_ + "/dev"; }
    std::string proc() const { return dir_ + "/proc"; }
    PpdevRoots roots() const { return PpdevRoots{dev(), proc()}; }
    std::string device(int n) const { return dev() + "/parport" + std::to_string(n); }

    // The registers, claim and counters of port n, from the state file.
    std::map<std::string, std::string> state(int n) const {
        std::ifstream f(dev() + "/state");
        std::string line, want = "parport" + std::to_string(n);
        std::map<std::string, std::string> fields;
        while (std::getline(f, line)) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word != want) continue;
            while (words >> word) {
                auto eq = word.find('=');
                fields[word.substr(0, eq)] = word.substr(eq + 1);
            }
        }
        return fields;
    }

    // Ends the server as `sig` would; SIGKILL leaves the unmount to fusermount.
    void stop(int sig = SIGTERM) {
        if (pid_ > 0) {
            kill(pid_, sig);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (mounted_) {
            // auto_unmount finishes shortly after the server is gone.
            for (int i = 0; i < 200; ++i) {
                struct stat st {};
                if (stat((dev() + "/state").c_str(), &st) != 0 && errno == ENOENT) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Lazy: a port file still held open must not keep the mount alive.
            std::string cmd = "fusermount3 -u -z -q " + dev() + " 2>/dev/null";
            if (std::system(cmd.c_str()) != 0) { /* already unmounted */
            }
            mounted_ = false;
        }
    }

  private:
    std::string dir_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

} // namespace pager::fuse_test
