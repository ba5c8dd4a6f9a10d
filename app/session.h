// What every command that touches a pager shares: the progress bar, one
// pager's session on the adapter, and the state of a run (its lines on
// stderr, its backups, its end).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/options.h"
#include "image/image.h"
#include "image/programming.h"
#include "link/link.h"
#include "link/part.h"
#include "platform/problem.h"
#include "platform/program_end.h"

namespace pager {

struct Run;

// How a write names what it puts on the pager, for its failure lines.
struct WriteWords {
    const char* whole;   // "the image": what a write stopped midway leaves part of
    const char* written; // "the image", "what was written": what verify looks for
    const char* again;   // "write again": the fix, after the pager's seat is checked
};

// The phase and the words done as a bar on a terminal's stderr.
class Progress {
  public:
    Progress(std::FILE* err, bool on) : err_(err), on_(on) {}
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void phase(const char* name, unsigned total);
    void words(unsigned done);
    void clear();

  private:
    std::FILE* err_;
    bool on_;
    const char* name_ = "";
    unsigned total_ = 0;
    bool shown_ = false;
};

// One pager on the adapter: claimed, found, powered and waited for; the lines
// idle again and the port let go when it ends.
class Session {
  public:
    Session(CommandWorld& world, Progress& progress);
    // Reached early only by a signal or an error: the lines go idle without
    // another look at the signal (which would throw again here).
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Nothing, or the problem that ends this pager.
    std::optional<Problem> open(unsigned index);
    // The whole memory into `words`; false when the adapter went away meanwhile.
    bool read_all(Words& words, const char* phase = "read");
    // The chosen words of `image` written; false on a write cycle that never ended.
    bool write(const Words& image, const std::vector<std::uint32_t>& which);
    // The same on a memory of unproven size (`held` read from it before):
    // it tells a 93C56 after the first word that can, and puts that word back.
    WriteTold write_told(const Words& image, const std::vector<std::uint32_t>& which,
                         const Words& held);
    // The part on the bus: where the session's first READ showed its dummy
    // 0, and words 0 and 128 of `read`, what the session read whole.
    PartSeen part(const Words& read) const;
    // All 256 words read back and compared; "" or the difference.
    std::string verify(const Words& image);
    // The adapter stopped answering by the end of the check.
    bool lost() const { return lost_; }
    // A memory answered every word moved so far: each READ's dummy 0, each
    // WRITE busy at first. With none (or its CS not reached) DO floats high.
    bool answered() const { return answer_.answer().answered(); }
    // Lines idle and the port let go: false on a file's or the port's
    // failure (already said).
    bool close();

    // The two steps around every write. First: pager `index` opened, read
    // whole into `before`, its words seen answered and backed up (`backup`
    // the file, "" under --no-backup). Nothing, or the problem that stops
    // the write before any word goes out, the session closed.
    std::optional<Problem> start_write(Run& r, unsigned index, const WriteWords& names,
                                       Words& before, std::string& backup);
    // Then: the words `which` of `image` written (none: no write at all),
    // all 256 verified, the session closed (`files_ok` false when the
    // memory file or the trace failed). Nothing, or the problem, naming
    // where `backup` keeps what the pager held.
    std::optional<Problem> finish_write(const Words& image, const std::vector<std::uint32_t>& which,
                                        const WriteWords& names, const std::string& backup,
                                        bool& files_ok);

  private:
    void close_lines();
    CommandWorld& world_;
    Progress& progress_;
    AnswerCheck answer_; // over every transfer of the session

    bool unproven_ = false; // the size of the memory written: a 93C66 or a 93C56
    Words held_{};          // what it held before the write
    bool attached_ = false;
    bool powered_ = false;
    bool lost_ = false;
};

// The state a command keeps across its pagers: backups and late lines.
struct Run {
    const Options& o;
    CommandWorld& world;
    std::FILE* out;
    std::FILE* err;
    Progress progress;
    std::vector<std::string> late; // lines for the end (backups that failed)
    bool backup_was_there = false; // the last backup is an earlier file
    bool out_failed = false;
    int out_errno = 0; // why `out` first refused results, when it said
    Run(const Options& opt, CommandWorld& w, std::FILE* o_, std::FILE* e)
        : o(opt), world(w), out(o_), err(e), progress(e, !opt.quiet && w.err_is_terminal()) {}

    // One error line, the bar cleared first.
    void say(const std::string& line);
    // The problem said and the run ended with its status.
    ExitStatus fail(const Problem& p);
    // The backup of a whole read, unless --no-backup or of a blank pager
    // (said): "" with `path` the file's ("" for none), or the failure's line.
    std::string keep(const Words& w, std::string& path);
    // The backup of a whole read, unless --no-backup; a failure kept for
    // the end.
    void backup(const Words& w);
    // The backup a write needs before its first word: nothing, with `path`
    // the backup's ("" under --no-backup or for a blank pager), or the problem that stops the
    // write (no backup could be saved).
    std::optional<Problem> backup_before_write(const Words& w, std::string& path);
    // The line naming where the memory a write replaced is kept, on stderr
    // even with --quiet; `who` goes first ("pager 2 of 5: " in a batch).
    void say_backup(const std::string& who, const std::string& path);
    // `out` flushed, the first failure's errno kept for finish's line.
    void flush_out();
    // The late lines said; a run whose results did not all arrive on `out`
    // is no success.
    ExitStatus finish(ExitStatus status);
    // The late lines, when a signal ends the run.
    void say_late();
};

// The image file `path`, read before the port is touched, in the run's
// --format and --byte-order; what the reading noticed (a big-endian image,
// bytes taken as erased) said on stderr.
std::optional<Problem> load_run_image(Run& r, const std::string& path, Words& words);
// The whole memory of the pager into `words`, backed up and saved to -o
// (read's); `files_ok` false when the memory file or the trace failed
// meanwhile. A floating bus (no memory answered) is refused: its words are
// no copy of anything, neither backed up nor saved.
// `part`, when given, gets the part the read found.
std::optional<Problem> read_whole_pager(Run& r, Words& words, bool& files_ok,
                                        PartSeen* part = nullptr);

// The words of `d` as verify and diff list them: the first 16 (a screen, not
// a blank pager's 256) unless --verbose, then how many more differ.
std::vector<std::string> listed_word_lines(const Run& r, const Differences& d,
                                           const std::string& held = "pager",
                                           const std::string& wanted = "image");
// Lines of findings on `out`, the bar cleared first.
void print_lines(Run& r, const std::vector<std::string>& lines);

// "; what it held is kept in PATH" for the line of a write that failed or
// stopped, or nothing without a backup.
std::string kept_in(const std::string& backup);

// The words a write of `image` sends to a pager that holds `held`: those
// that differ (a word rewritten with what it holds only wears the cell), or
// all 256 with --all.
std::vector<std::uint32_t> words_to_write(const Options& o, const Words& image, const Words& held);
// What a write that verified all 256 words says on `out`: "written and
// verified: IMAGE (18 words written, 256 verified)", or with none written
// "the pager already holds IMAGE (0 words written, 256 verified)".
std::string written_line(const std::string& image, std::size_t written);
// The write of write and restore, after start_write: the words `which` of
// `image` (the file `name`) written and all 256 verified, its line said and
// the run finished; a stop by a signal names `backup` in its line.
ExitStatus write_image_words(Run& r, Session& s, const Words& image,
                             const std::vector<std::uint32_t>& which, const WriteWords& names,
                             const std::string& backup, const std::string& name);

// The line of a run ended by a signal (status 128 + N) in the power-up wait:
// no instruction had reached the pager.
std::string power_up_stop(int status);

// The line of a write refused before its first word: the part read is
// proven not 256 x 16.
std::string wrong_part_write_line(const PartSeen& p);
// The line of a write that found a 93C56 after its word `t.folded_at`.
std::string folded_write_line(const WriteTold& t);
// `backup` where what the pager held is kept ("" for none).
std::string folded_write_line(const WriteTold& t, const std::string& backup);

// "the pager's memory holds no settings (word 12 is ..., not 0x5AA5): ...".
std::string invalid_line(const Words& w);

} // namespace pager
