// A scratch folder of the test's own under the temporary directory, named
// PREFIX-XXXXXX, removed with everything in it when the TempDir goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>

namespace pager::test {

// A new folder `tmpl` (a path ending in XXXXXX, the rest replaced to make it
// new): its path, or empty when none could be made. mkdtemp on POSIX; on
// Windows, which has none, random names until one is new.
inline std::string make_temp_dir(std::string tmpl) {
#ifdef _WIN32
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100 && tmpl.size() >= 6; ++attempt) {
        for (std::size_t i = tmpl.size() - 6; i < tmpl.size(); ++i)
            tmpl[i] = letters[random() % (sizeof letters - 1)];
        std::error_code ec;
        if (std::filesystem::create_directory(tmpl, ec)) return tmpl;
        if (ec) return {};
    }
    return {};
#else
    return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
#endif
}

// The process's environment variable `name` set to `value`, or removed
// (setenv and unsetenv; Windows' C runtime has _putenv_s, "" removing).
inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}
inline void unset_env(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

// The process's environment variable `name` as it is, given back when the
// ScopedEnv goes (set again, or removed when it was not set); with `value`,
// set to it meanwhile.
class ScopedEnv {
  public:
    explicit ScopedEnv(const char* name) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
    }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name) {
        set_env(name, value);
    }
    ~ScopedEnv() {
        if (old_)
            set_env(name_, *old_);
        else
            unset_env(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class TempDir {
  public:
    explicit TempDir(const std::string& prefix) {
        dir_ =
            make_temp_dir((std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string());
    }
    ~TempDir() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder; empty when it could not be made.
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string get(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

  private:
    std::string dir_;
};

} // namespace pager::test
