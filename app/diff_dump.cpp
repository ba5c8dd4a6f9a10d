/*
 * Compares two sides by settings and by words, and prints a memory as hex text. Diff loads a file
 * as its first side and a second file or the pager as the other; both become a Side, so the
 * comparison need not know where the words came from. A profile has no words, so its flag limits
 * the comparison to settings. The lines are printed once both sides have loaded, and the verdict
 * then selects the exit status.
 */
#include "app/diff_dump.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "commands/files.h"
#include "hw/hardware.h"
#include "image/layout.h"
#include "image/profile.h"
#include "image/programming.h"
#include "platform/file_io.h"
#include "platform/hex.h"
#include "platform/parse.h"

namespace pager {

namespace {

// One side of a diff: an image or the pager (words, and the settings when
// its word 12 holds the marker), or a profile (only the settings it names).
struct Side {
    std::string name; // the file as typed, or "pager"
    bool profile = false;
    Words words{};
    std::optional<Profile> settings;
};

// An image by its format or extension, or a raw image's size; any other
// file is a profile.
bool names_image(const Options& o, const std::string& path) {
    // A format given in the options makes an image of each path asked about. The name's format
    // settles it only when it is not bin; for bin the extension and then the size still have to
    // agree.
    if (o.format || image_file::format_of_name(path) != image_file::Format::bin) return true;
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".bin") == 0) return true;
    const FileInfo f = path_info(path);
    return f.kind == FileInfo::Kind::regular && f.size == hw::bytes;
}

std::optional<Problem> load_side(Run& r, const std::string& path, Side& s) {
    s.name = path;
    if (!names_image(r.o, path)) {
        // A profile leaves `words` at zero. They stand for no memory, and compare_sides must
        // return before it reaches them.
        s.profile = true;
        std::string text, e;
        if (auto p = load_text(path, text)) return p;
        Profile p;
        if (!parse_profile(text, path, p, e)) return Problem{e, ExitStatus::usage};
        s.settings = p;
        return std::nullopt;
    }
    if (auto p = load_run_image(r, path, s.words)) return p;
    // Stays unset when the image makes no profile; compare_sides treats that as a case of its own,
    // not as an error.
    s.settings = profile_from_image(s.words);
    return std::nullopt;
}

// The pager's whole memory, read as every whole read is; `files_ok` false
// when the memory file or the trace failed meanwhile.
std::optional<Problem> read_pager_side(Run& r, Side& s, bool& files_ok) {
    s.name = "pager";
    if (auto p = read_whole_pager(r, s.words, files_ok)) return p;
    s.settings = profile_from_image(s.words);
    return std::nullopt;
}

// "A holds no settings (word 12 is 0x0000, not 0x5AA5)".
std::string no_settings(const Side& s) {
    return printable(s.name) + " holds no settings (word 12 is " + hex4(s.words[word::marker]) +
           ", not 0x5AA5)";
}

// The comparison's lines into `lines`; true when the two sides differ.
bool compare_sides(const Run& r, const Side& a, const Side& b, std::vector<std::string>& lines) {
    const std::string an = printable(a.name), bn = printable(b.name);
    if (a.profile || b.profile) {
        const std::string who = a.profile && b.profile ? an + " and " + bn + " are profiles"
                                : a.profile            ? an + " is a profile"
                                                       : bn + " is a profile";
        lines.push_back(who + ": only the settings " +
                        (a.profile && b.profile ? "both name" : "it names") +
                        " are compared, no words");
    }
    bool differ = false;
    if (!a.settings || !b.settings) {
        // Names the side without settings; when both lack them, the first is named.
        const Side& none = a.settings ? b : a;
        // A parsed profile has its settings set, so the side without them here is the image or the
        // pager. Nothing can be compared, and that counts as a difference.
        if (a.profile || b.profile) {
            lines.push_back(no_settings(none) + ": nothing to compare with the profile");
            return true;
        }
        lines.push_back(no_settings(none) + ": only the words are compared");
        // Settings on just one side are a difference in themselves. With none on either, the words
        // below decide.
        differ = bool(a.settings) != bool(b.settings);
    } else {
        // The raw names are passed, because setting_change_lines makes them printable itself.
        std::vector<std::string> d = setting_change_lines(a.name, *a.settings, b.name, *b.settings);
        differ = !d.empty();
        for (std::string& l : d)
            lines.push_back(std::move(l));
    }
    if (a.profile || b.profile) {
        if (!differ) lines.push_back(an + " and " + bn + " name the same settings");
        return differ;
    }
    const Differences w = compare_words(a.words, b.words);
    for (std::string& l : listed_word_lines(r, w, an, bn))
        lines.push_back(std::move(l));
    if (w.empty())
        lines.push_back(an + " and " + bn + " hold the same 256 words");
    else
        lines.push_back(std::to_string(w.size()) + " of 256 words differ");
    // Either kind of difference is enough; words outside the settings can differ while the
    // settings agree.
    return differ || !w.empty();
}

} // namespace

// Restore shares this to show its changes. An empty result means that no setting differs, and both
// callers rely on that.
std::vector<std::string> setting_change_lines(const std::string& a_name, const Profile& a,
                                              const std::string& b_name, const Profile& b) {
    std::vector<std::string> lines;
    for (const SettingDifference& s : profile_differences(a, b))
        lines.push_back(s.key + ": " + printable(a_name) + " " + printable(s.left) + ", " +
                        printable(b_name) + " " + printable(s.right));
    return lines;
}

ExitStatus diff(Run& r) {
    Side a, b;
    // The file comes first, so a mistyped name fails before the pager is read.
    if (auto p = load_side(r, *r.o.file, a)) return r.fail(*p);
    bool files_ok = true;
    if (r.o.other) {
        if (auto p = load_side(r, *r.o.other, b)) return r.fail(*p);
    } else if (auto p = read_pager_side(r, b, files_ok)) {
        return r.fail(*p);
    }
    std::vector<std::string> lines;
    const bool differ = compare_sides(r, a, b, lines);
    print_lines(r, lines);
    // A difference outranks a failed memory file or trace, which only shows in the status when the
    // sides agree.
    if (differ) return r.finish(ExitStatus::mismatch);
    return r.finish(files_ok ? ExitStatus::ok : ExitStatus::device);
}

std::string dump_text(const Words& words) {
    std::string out;
    // Room for the longest piece, a space and four digits with the closing null: 6 of 8 bytes. The
    // mask below keeps a word to four digits.
    char b[8];
    for (std::size_t line = 0; line < hw::words; line += 8) {
        std::snprintf(b, sizeof b, "%03zu:", line);
        out += b;
        for (std::size_t n = line; n < line + 8; ++n) {
            std::snprintf(b, sizeof b, " %04X", unsigned(words[n] & 0xFFFF));
            out += b;
        }
        // The text column appears only if the greeting starts on a multiple of 8, the first word
        // of a printed line.
        if (line == std::size_t(word::greeting)) {
            out += "  |";
            for (int k = 0; k < word::greeting_words; ++k)
                for (unsigned shift : {0u, 8u}) {
                    const unsigned c = words[std::size_t(word::greeting + k)] >> shift & 0xFF;
                    // Bytes outside printable ASCII become dots, so control characters from the
                    // pager never reach the terminal.
                    out += c >= 0x20 && c < 0x7F ? char(c) : '.';
                }
            out += "|";
        }
        out += "\n";
    }
    return out;
}

ExitStatus dump(Run& r) {
    Side s;
    // Stays true when a file is dumped, so only a read of the pager can lower the status.
    bool files_ok = true;
    if (r.o.file) {
        if (auto p = load_run_image(r, *r.o.file, s.words)) return r.fail(*p);
    } else if (auto p = read_pager_side(r, s, files_ok)) {
        return r.fail(*p);
    }
    // The marker is not looked at: a memory without settings is dumped like another and is no
    // mismatch.
    std::fputs(dump_text(s.words).c_str(), r.out);
    return r.finish(files_ok ? ExitStatus::ok : ExitStatus::device);
}

} // namespace pager
