/*
 * Lists the kept backups as text or JSON, and writes one back to a pager. Both paths take their
 * backups from a BackupFolder filled by read_backups, whose newest-first order they rely on.
 * Restore checks a named file before it opens a Session; with no file named it must read the pager
 * first, because the address that selects the backup is in the pager's own words. The words read
 * before the write then serve to choose the backup, show the changes and work out which words to
 * send. Once start_write has succeeded, a refusal closes the session before it returns.
 */
#include "app/backups.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/diff_dump.h"
#include "commands/backups.h"
#include "commands/files.h"
#include "image/layout.h"
#include "image/profile.h"
#include "image/programming.h"
#include "platform/calendar.h"
#include "platform/cp437.h"
#include "platform/file_io.h"
#include "platform/hex.h"
#include "platform/parse.h"

namespace pager {

namespace {
// Both are indexes into Profile::values, so they must follow the field numbering used there.
constexpr int language_field = 9;
constexpr int greeting_field = 15;

// The time a backup was kept, in the bench's own time zone.
std::string shown_time(std::time_t when) {
    const std::tm tm = pager::local_time(when);
    // Date, time and the spaces take 20 characters, which leaves 43 for the zone's name before the
    // closing null.
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &tm);
    return text;
}

std::string address_text(const BackupName& n) {
    return n.address ? std::to_string(*n.address) : "none";
}

// A string already at the width is returned whole: a long value pushes what follows to the right
// instead of being cut.
std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

// One backup's line: time, address A, greeting, language, file.
std::string backup_line(const Backup& b) {
    std::string settings;
    if (const auto p = profile_from_image(b.words)) {
        // The widths 18 and 12 add up to the 30 used when there are no settings, so change them
        // together. A field without a value still fills its column.
        settings =
            padded(format_value(greeting_field, p->values[greeting_field].value_or("")), 18) +
            padded(p->values[language_field].value_or("(unnamed)"), 12);
    } else {
        settings = padded(is_blank(b.words)
                              ? "(blank pager)"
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
        // The stamp is cut by position: YYYYMMDD, one separator at index 8 that is dropped, then
        // HHMMSS. The Z marks the result as UTC, while the text listing shows the bench's local
        // time.
        j["time"] = b.name.stamp.substr(0, 4) + "-" + b.name.stamp.substr(4, 2) + "-" +
                    b.name.stamp.substr(6, 2) + "T" + b.name.stamp.substr(9, 2) + ":" +
                    b.name.stamp.substr(11, 2) + ":" + b.name.stamp.substr(13, 2) + "Z";
        if (b.name.address)
            j["address_a"] = *b.name.address;
        else
            j["address_a"] = nullptr;
        const auto p = profile_from_image(b.words);
        j["settings"] = p.has_value();
        // Set to null first so that both keys stand in each entry, in the same place, even when
        // the image gives no profile.
        j["greeting"] = nullptr;
        j["language"] = nullptr;
        if (p) {
            // The greeting's padding goes before the conversion from code page 437. One made of
            // padding alone becomes an empty string, which stays distinct from the null of an
            // image without settings.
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
    // With the replace handler, a file name that is not valid UTF-8 gets replacement characters;
    // the library's default would throw and lose the whole list.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
} // namespace

namespace {
// Where restore sends the user when it finds nothing to write.
constexpr const char* restore_fix =
    "; pagerprog backups lists the backups, pagerprog restore BACKUP writes one";

// The newest backup of the pager's address that differs from what it holds
// and holds settings: into `chosen` and `name`, else the problem.
std::optional<Problem> newest_other(Run& r, const Words& held, Words& chosen, std::string& name) {
    // Without the marker, words 0 and 1 cannot be taken for an address, so the search ends before
    // a folder is read.
    if (held[word::marker] != valid_marker)
        return Problem{invalid_line(held) + ": no address A to find its backups by" + restore_fix};
    const std::uint32_t a = unpack_address(held[0], held[1]);
    BackupFolder f;
    // An address above the highest one skips the folder. The list then stays empty and the last
    // return reports that no backup is kept.
    if (a <= highest_address)
        if (auto p = read_backups(f, a)) return p;
    for (const std::string& s : f.skipped)
        r.say(s);
    // The first match wins, and it is the newest only because of the folder's order. Backups equal
    // to the pager are passed over, so a pager whose latest backup matches it goes back to the
    // state before that.
    for (const Backup& b : f.backups)
        if (b.words != held && b.words[word::marker] == valid_marker) {
            chosen = b.words;
            name = join_path(f.path, b.file);
            r.progress.clear();
            std::fprintf(r.out,
                         "the newest backup of address A %u that differs from the pager: %s "
                         "(kept %s)\n",
                         a, printable(name).c_str(), shown_time(b.name.when).c_str());
            return std::nullopt;
        }
    // Two cases end here: an empty list says none is kept, a list without a match says none
    // differs.
    return Problem{"no backup of address A " + std::to_string(a) +
                   (f.backups.empty() ? " is kept" : " differs from what the pager holds") +
                   restore_fix};
}

// What writing `chosen` would change, as diff says it: the settings that
// differ, then how many words.
std::vector<std::string> change_lines(const Words& held, const std::string& name,
                                      const Words& chosen) {
    std::vector<std::string> lines;
    const auto pager = profile_from_image(held), wanted = profile_from_image(chosen);
    // There is no branch for a chosen image without the marker: restore refuses such a file and
    // newest_other skips such a backup.
    if (pager && wanted)
        lines = setting_change_lines("pager", *pager, name, *wanted);
    else if (!pager)
        lines.push_back("the pager holds no settings (word 12 is " + hex4(held[word::marker]) +
                        ", not 0x5AA5)");
    // Words can differ where no setting does, as in "no setting differs; 3 of 256 words differ",
    // so the count is given in each case.
    const std::size_t n = compare_words(held, chosen).size();
    lines.push_back((lines.empty() ? "no setting differs; " : "") + std::to_string(n) +
                    " of 256 words differ");
    return lines;
}

// y (or yes) writes; anything else, Enter alone included, leaves the pager.
bool confirmed(Run& r, const std::string& name, std::size_t words) {
    if (r.o.yes) return true;
    r.progress.clear();
    const auto answer = r.world.ask("Write " + printable(name_of(name)) + " to the pager (" +
                                    std::to_string(words) + " word" + (words == 1 ? "" : "s") +
                                    ")? y and Enter writes it, Enter alone leaves the pager");
    // An empty optional, the terminal's end, counts as a no.
    return answer && (*answer == "y" || *answer == "Y" || *answer == "yes");
}
} // namespace

ExitStatus restore(Run& r) {
    static constexpr WriteWords names{"the backup", "the backup", "restore again"};
    // Everything is checked before the port is touched.
    Words chosen{};
    std::string name;
    if (r.o.file) {
        name = *r.o.file;
        if (auto p = load_run_image(r, name, chosen)) return r.fail(*p);
        if (chosen[word::marker] != valid_marker)
            return r.fail({name + " holds no pager settings (word 12 holds " +
                               hex4(chosen[word::marker]) +
                               ", not 0x5AA5); pagerprog write IMAGE --force writes any image",
                           ExitStatus::usage});
    }
    // Asked for before the session opens, so a run that could never be confirmed does not power
    // the pager first.
    if (!r.o.yes && !r.world.can_ask())
        return r.fail({"restore asks before it writes, and there is no terminal to ask on; give "
                       "--yes to write without asking",
                       ExitStatus::usage});
    Session s(r.world, r.progress);
    Words before{};
    std::string backup;
    // Fills `before` with what the pager holds and `backup` for the later write; the choice and
    // the comparison below depend on it.
    if (auto p = s.start_write(r, 0, names, before, backup)) return r.fail(*p);
    if (!r.o.file)
        if (auto p = newest_other(r, before, chosen, name)) {
            s.close();
            return r.fail(*p);
        }
    const std::vector<std::uint32_t> which = words_to_write(r.o, chosen, before);
    // When the pager already holds the chosen words there is nothing to show or confirm, and the
    // run goes straight on to write_image_words.
    if (chosen != before) {
        print_lines(r, change_lines(before, name_of(name), chosen));
        if (!confirmed(r, name, which.size())) {
            s.close();
            r.say("nothing was written: the pager holds what it held");
            // A refusal does not finish as ok, so a script cannot take it for a completed restore.
            return r.finish(ExitStatus::device);
        }
    }
    return write_image_words(r, s, chosen, which, names, backup, name);
}

ExitStatus list_backups(Run& r) {
    BackupFolder f;
    if (auto p = read_backups(f, r.o.address)) return r.fail(*p);
    for (const std::string& s : f.skipped)
        r.say(s);
    // Decided before the test for an empty folder: a JSON reader gets an empty array, not the
    // sentence meant for people.
    if (r.o.json) {
        std::fputs(backups_json(f).c_str(), r.out);
        return r.finish(ExitStatus::ok);
    }
    // Starts with its own space, so it drops into both sentences below and vanishes when no
    // address was given.
    const std::string of = r.o.address ? " of address A " + std::to_string(*r.o.address) : "";
    if (f.backups.empty()) {
        std::fprintf(r.out, "no backups%s in %s yet: every whole read and every write keeps one\n",
                     of.c_str(), printable(f.path).c_str());
        return r.finish(ExitStatus::ok);
    }
    std::fprintf(r.out, "%zu backup%s%s in %s, newest first:\n", f.backups.size(),
                 f.backups.size() == 1 ? "" : "s", of.c_str(), printable(f.path).c_str());
    // The greeting comes from the pager's memory and may hold control characters, so the finished
    // line passes through printable before it reaches the terminal.
    for (const Backup& b : f.backups)
        std::fprintf(r.out, "%s\n", printable(backup_line(b)).c_str());
    return r.finish(ExitStatus::ok);
}

} // namespace pager
