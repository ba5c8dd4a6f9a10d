#include "app/backups.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands/backups.h"
#include "image/layout.h"
#include "image/profile.h"
#include "image/programming.h"
#include "platform/calendar.h"
#include "platform/cp437.h"
#include "platform/hex.h"
#include "platform/parse.h"

namespace pager {

namespace {
constexpr int language_field = 9;
constexpr int greeting_field = 15;

// The time a backup was kept, in the bench's own time zone.
std::string shown_time(std::time_t when) {
    const std::tm tm = pager::local_time(when);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &tm);
    return text;
}

std::string address_text(const BackupName& n) {
    return n.address ? std::to_string(*n.address) : "none";
}

bool blank(const Words& w) {
    for (std::uint32_t v : w)
        if (v != 0xFFFF) return false;
    return true;
}

std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

// One backup's line: time, address A, greeting, language, file.
std::string backup_line(const Backup& b) {
    std::string settings;
    if (const auto p = profile_from_image(b.words)) {
        settings =
            padded(format_value(greeting_field, p->values[greeting_field].value_or("")), 18) +
            padded(p->values[language_field].value_or("(unnamed)"), 12);
    } else {
        settings =
            padded(blank(b.words) ? "(blank pager)"
                                  : "(no settings: word 12 is " + hex4(b.words[word::marker]) + ")",
                   30);
    }
    return shown_time(b.name.when) + "  " + padded("A " + address_text(b.name), 11) + settings +
           b.file;
}

std::string backups_json(const BackupFolder& f) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Backup& b : f.backups) {
        nlohmann::ordered_json j;
        j["time"] = b.name.stamp.substr(0, 4) + "-" + b.name.stamp.substr(4, 2) + "-" +
                    b.name.stamp.substr(6, 2) + "T" + b.name.stamp.substr(9, 2) + ":" +
                    b.name.stamp.substr(11, 2) + ":" + b.name.stamp.substr(13, 2) + "Z";
        if (b.name.address)
            j["address_a"] = *b.name.address;
        else
            j["address_a"] = nullptr;
        const auto p = profile_from_image(b.words);
        j["settings"] = p.has_value();
        j["greeting"] = nullptr;
        j["language"] = nullptr;
        if (p) {
            std::string g = p->values[greeting_field].value_or("");
            while (!g.empty() && (g.back() == ' ' || g.back() == '\0'))
                g.pop_back();
            j["greeting"] = cp437_to_utf8(g);
            if (p->values[language_field]) j["language"] = *p->values[language_field];
        }
        j["file"] = f.path + "/" + b.file;
        list.push_back(std::move(j));
    }
    nlohmann::ordered_json j;
    j["folder"] = f.path;
    j["backups"] = std::move(list);
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
} // namespace

ExitStatus list_backups(Run& r) {
    BackupFolder f;
    if (auto p = read_backups(f, r.o.address)) return r.fail(*p);
    for (const std::string& s : f.skipped)
        r.say(s);
    if (r.o.json) {
        std::fputs(backups_json(f).c_str(), r.out);
        return r.finish(ExitStatus::ok);
    }
    const std::string of = r.o.address ? " of address A " + std::to_string(*r.o.address) : "";
    if (f.backups.empty()) {
        std::fprintf(r.out, "no backups%s in %s yet: every whole read and every write keeps one\n",
                     of.c_str(), printable(f.path).c_str());
        return r.finish(ExitStatus::ok);
    }
    std::fprintf(r.out, "%zu backup%s%s in %s, newest first:\n", f.backups.size(),
                 f.backups.size() == 1 ? "" : "s", of.c_str(), printable(f.path).c_str());
    for (const Backup& b : f.backups)
        std::fprintf(r.out, "%s\n", printable(backup_line(b)).c_str());
    return r.finish(ExitStatus::ok);
}

} // namespace pager
