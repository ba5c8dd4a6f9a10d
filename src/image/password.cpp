#include "image/password.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "image/settings.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/parse.h"

namespace pager {

namespace {

// The password fills one 16-bit word of the memory, which sets the limit.
constexpr std::uint64_t highest_password = 0xFFFF;
constexpr std::size_t largest_config = 64 * 1024;
const char* const number_rule = "must be a number from 0 to 0xFFFF (hex 0x... or decimal)";

// The newline is not among the blanks because from_file has already cut its lines there. The
// result points into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\f\v";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

std::optional<std::uint32_t> parse_password(std::string_view text) {
    std::uint64_t v = 0;
    if (!parse_number(std::string(trim(text)), highest_password, v)) return std::nullopt;
    return std::uint32_t(v);
}

// A key is repeated in a message only when it cannot be a password itself
// (no digits), so a value typed in the wrong place is never echoed.
bool safe_to_show(std::string_view key) {
    if (key.empty() || key.size() > 32) return false;
    for (char c : key)
        if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

PasswordResult failure(std::string message) {
    return {std::nullopt, std::move(message)};
}

std::string known_keys() {
    std::string out;
    for (const char* k : config_keys)
        out += std::string(out.empty() ? "" : ", ") + k;
    return out;
}

PasswordResult from_file(const ConfigFile& file) {
    std::optional<std::uint32_t> found;
    int found_line = 0;
    for (const ConfigLine& l : config_lines(file)) {
        const std::string where = file.path + ":" + std::to_string(l.number) + ": ";
        if (!l.setting)
            return failure(where + "expected a line 'KEY = VALUE' (" + known_keys() +
                           ") or a comment starting with '#'");
        if (l.key != "password") {
            bool known = false;
            for (const char* k : config_keys)
                known = known || l.key == k;
            if (known) continue; // another setting's, read by its owner
            if (safe_to_show(l.key))
                return failure(where + "unknown setting '" + l.key + "' (the settings are " +
                               known_keys() + ")");
            return failure(where + "unknown setting (the settings are " + known_keys() + ")");
        }
        if (found)
            return failure(where + "password is set a second time (first on line " +
                           std::to_string(found_line) + "); keep one");
        found = parse_password(l.value);
        if (!found) return failure(where + "password " + number_rule);
        found_line = l.number;
    }
    return {found, {}};
}

} // namespace

std::vector<ConfigLine> config_lines(const ConfigFile& file) {
    std::vector<ConfigLine> out;
    std::string_view text = file.contents;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3); // UTF-8 byte order mark
    int line_no = 0;
    while (!text.empty()) {
        ++line_no;
        const auto nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const auto eq = line.find('=');
        ConfigLine l;
        l.number = line_no;
        l.setting = eq != std::string_view::npos;
        if (l.setting) {
            l.key = std::string(trim(line.substr(0, eq)));
            l.value = std::string(trim(line.substr(eq + 1)));
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::string password_file_path() {
    const std::string home = config_home();
    return home.empty() ? std::string() : join_path(join_path(home, "pagerprog"), "pagerprog.conf");
}

PasswordResult resolve_password(const char* variable, const ConfigFile& file) {
    if (variable) {
        // A variable that is set but blank is an error of its own; treating it as unset would hide
        // a failed assignment in a script.
        if (trim(variable).empty())
            return failure(std::string(password_variable) +
                           " is set but empty; unset it or give a number from 0 to 0xFFFF");
        if (auto v = parse_password(variable)) return {v, {}};
        return failure(std::string(password_variable) + " " + number_rule);
    }
    switch (file.state) {
    case ConfigFile::State::missing:
        break;
    case ConfigFile::State::unreadable:
        return failure("cannot read " + file.path + ": " + file.problem);
    case ConfigFile::State::read: {
        PasswordResult r = from_file(file);
        // Only a file that was read without fault and sets no password goes on to the default.
        if (!r.error.empty() || r.value) return r;
        break;
    }
    }
    return {default_password, {}};
}

ConfigFile read_config_file(const std::string& path) {
    ConfigFile f;
    f.path = path;
    if (path.empty()) return f;
    // Non-blocking open and a type check: a FIFO or device in the file's
    // place must not hang the start-up.
    int fd = open_file(path, OpenAs::read);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return f; // nothing configured
        f.state = ConfigFile::State::unreadable;
        f.problem = std::strerror(errno);
        return f;
    }
    if (descriptor_info(fd).kind != FileInfo::Kind::regular) {
        close_file(fd);
        f.state = ConfigFile::State::unreadable;
        f.problem = "not a regular file";
        return f;
    }
    char buf[4096];
    long n = 0;
    while ((n = read_some(fd, buf, sizeof buf)) > 0) {
        f.contents.append(buf, std::size_t(n));
        if (f.contents.size() > largest_config) break;
    }
    const int err = errno;
    close_file(fd);
    if (n < 0) {
        f.state = ConfigFile::State::unreadable;
        f.problem = std::strerror(err);
    } else if (f.contents.size() > largest_config) {
        f.state = ConfigFile::State::unreadable;
        f.problem = "larger than 64 KiB, not a config file";
    } else {
        f.state = ConfigFile::State::read;
    }
    return f;
}

ConfigFile load_config_file() {
    return read_config_file(password_file_path());
}

PasswordResult load_password() {
    const char* variable = std::getenv(password_variable);
    // With the variable set the file is not consulted at all.
    if (variable) return resolve_password(variable, ConfigFile{});
    return resolve_password(nullptr, load_config_file());
}

} // namespace pager
