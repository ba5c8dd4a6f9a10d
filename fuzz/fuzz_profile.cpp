// Profiles and --set: a profile that is taken prints (as format_profile and
// as show prints it) a text that is taken again and gives the same settings,
// and prints the same text once more; its JSON parses. A refused text gives
// one error per bad line, each one line, in the file's order, the first of
// them what the one-error parser says; a refused --set is one line naming
// --set and changes nothing.
//
// The input: a flag byte, then the profile's text up to the first NUL
// (bit 0 set: the whole rest, NULs in it), then --set assignments, one per
// NUL-separated piece.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "image/profile.h"

using namespace pager;

namespace {
const std::string source = "pager.profile";

void check_one_line(const std::string& error, std::string_view prefix) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(error.find('\n') == std::string::npos);
    FUZZ_CHECK(error.find('\r') == std::string::npos);
    FUZZ_CHECK(error.rfind(prefix, 0) == 0);
}

// "pager.profile:LINE: ..." -> LINE.
unsigned long line_of(const std::string& error) {
    return std::stoul(error.substr(source.size() + 1));
}

void check_reads_back(const Profile& p) {
    const std::string text = format_profile(p);
    Profile again;
    std::vector<std::string> errors;
    FUZZ_CHECK(parse_profile(text, source, again, errors));
    FUZZ_CHECK(errors.empty());
    FUZZ_CHECK(again == p);
    FUZZ_CHECK(format_profile(again) == text);

    // Every value a profile can give, the form can set: show keeps them all.
    Profile shown;
    FUZZ_CHECK(parse_profile(format_shown_profile(p), source, shown, errors));
    FUZZ_CHECK(shown == p);

    const auto json = nlohmann::json::parse(profile_json(p));
    FUZZ_CHECK(json.is_object());
    for (int f = 1; f <= profile_fields; ++f) {
        const auto& v = p.values[std::size_t(f)];
        const auto& j = json.at(fields[std::size_t(f)].key);
        FUZZ_CHECK(v.has_value() != j.is_null());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return -1;
    const bool whole = data[0] & 1;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t end = whole ? rest.size() : std::min(rest.find('\0'), rest.size());
    const std::string_view text = rest.substr(0, end);

    Profile p;
    p.values[1] = "marker"; // a refused text leaves the profile as it was
    std::vector<std::string> errors;
    const bool ok = parse_profile(text, source, p, errors);
    Profile first;
    std::string error;
    FUZZ_CHECK(parse_profile(text, source, first, error) == ok);
    if (!ok) {
        FUZZ_CHECK(!errors.empty());
        FUZZ_CHECK(p.values[1] == "marker");
        FUZZ_CHECK(error == errors.front());
        unsigned long last = 0;
        for (const std::string& e : errors) {
            check_one_line(e, source + ":");
            const unsigned long line = line_of(e);
            FUZZ_CHECK(line > last);
            last = line;
        }
        return 0;
    }
    FUZZ_CHECK(errors.empty());
    FUZZ_CHECK(first == p);
    check_reads_back(p);

    std::string_view sets = end < rest.size() ? rest.substr(end + 1) : std::string_view();
    while (!whole && !sets.empty()) {
        const std::size_t nul = std::min(sets.find('\0'), sets.size());
        const std::string_view assignment = sets.substr(0, nul);
        sets = nul < sets.size() ? sets.substr(nul + 1) : std::string_view();
        const Profile before = p;
        std::string set_error;
        if (!set_profile_value(assignment, p, set_error)) {
            check_one_line(set_error, "--set ");
            FUZZ_CHECK(p == before);
            continue;
        }
        check_reads_back(p);
    }
    return 0;
}
