// The password's two sources, the variable and the config file. A value taken
// is the one its canonical form gives back; a refusal is one line, as
// printed, that names the source (the variable, or the file and its line);
// and no refusal holds the number-like text given for the password, which
// may be the secret with a typing error in it.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "image/password.h"
#include "platform/hex.h"
#include "platform/parse.h"

using namespace pager;

namespace {
const char* const conf_path = "/run/pagerprog/pagerprog.conf";

ConfigFile file_of(std::string text) {
    ConfigFile f;
    f.path = conf_path;
    f.state = ConfigFile::State::read;
    f.contents = std::move(text);
    return f;
}

std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\f\v";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The texts given after "password =" that look like a number: six or more
// characters of hexadecimal digits and x. (Shorter ones, or one that is part
// of the rule's own "0xFFFF", may be in a message by chance.)
// A value that also stands elsewhere in the file (in a key, a comment or
// another line) may be named by the error about that line.
std::vector<std::string> number_like_values(std::string_view text) {
    std::vector<std::string> out;
    std::string rest; // the file without the password lines' values
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || trim(line.substr(0, eq)) != "password") {
            rest.append(line).push_back('\n');
            continue;
        }
        rest.append(line.substr(0, eq + 1)).push_back('\n');
        const std::string_view v = trim(line.substr(eq + 1));
        bool number_like =
            v.size() >= 6 && std::string_view("0xFFFF").find(v) == std::string_view::npos;
        for (char c : v)
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != 'x' && c != 'X')
                number_like = false;
        if (number_like) out.emplace_back(v);
    }
    std::erase_if(out, [&](const std::string& v) { return rest.find(v) != std::string::npos; });
    return out;
}

void check_refusal(const PasswordResult& r, const std::string& source,
                   const std::vector<std::string>& secrets) {
    FUZZ_CHECK(!r.error.empty());
    FUZZ_CHECK(printable(r.error).find('\n') == std::string::npos);
    FUZZ_CHECK(r.error.rfind(source, 0) == 0);
    for (const std::string& s : secrets)
        FUZZ_CHECK(r.error.find(s) == std::string::npos);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return -1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        // The variable's value: the environment holds no NUL.
        const std::string value = text.substr(0, text.find('\0'));
        const PasswordResult r = resolve_password(value.c_str(), ConfigFile{});
        if (!r.value) {
            check_refusal(r, password_variable, number_like_values("password=" + value));
            return 0;
        }
        FUZZ_CHECK(r.error.empty() && *r.value <= 0xFFFF);
        const PasswordResult back = resolve_password(hex4(*r.value).c_str(), ConfigFile{});
        FUZZ_CHECK(back.value == r.value);
        // The same value in the file is taken the same.
        FUZZ_CHECK(resolve_password(nullptr, file_of("password = " + value + "\n")).value ==
                   r.value);
        return 0;
    }
    const PasswordResult r = resolve_password(nullptr, file_of(text));
    if (!r.value) {
        check_refusal(r, std::string(conf_path) + ":", number_like_values(text));
        return 0;
    }
    FUZZ_CHECK(r.error.empty() && *r.value <= 0xFFFF);
    const PasswordResult back =
        resolve_password(nullptr, file_of("# canonical\npassword = " + hex4(*r.value) + "\n"));
    FUZZ_CHECK(back.value == r.value);
    return 0;
}
