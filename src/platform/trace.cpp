/*
 * Passes port accesses through to another back end and turns the adapter lines they show into a
 * text waveform. open() creates the temporary file, attach() or attach_lines() must then write the
 * header, and after that in() and out(), or lines(), feed levels through set() to emit(), which
 * writes only real changes. level_ and stamped_ carry the shared state: the last level of each
 * wire and the last time written. Text gathers in buf_ until flush(). Only close() moves the file
 * to its path; the destructor deletes a file that was not closed.
 */
#include "platform/trace.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "hw/hardware.h"
#include "platform/file_io.h"
#include "platform/folders.h"

namespace pager {

namespace {
// Indexed by Wire, so the order must match that enum.
constexpr const char* names[] = {"CS",     "SK",     "DI",     "DO",     "LOOP_OUT", "LOOP_IN",
                                 "UPPER4", "UPPER5", "UPPER6", "UPPER7", "RD"};
constexpr std::size_t flush_at = 1 << 16;

std::uint64_t steady_ns() {
    using namespace std::chrono;
    return std::uint64_t(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

std::unique_ptr<VcdTrace> VcdTrace::open(const std::string& path, std::string& error,
                                         const FileId* avoid) {
    const std::string named = "trace file '" + path + "'";
    if (error = refuse_backup_file("trace file", path); !error.empty()) return nullptr;
    const FileInfo st = path_info(path);
    // The checks on the path come before create_temp(), so a refused path leaves no stray file
    // behind.
    if (st.kind != FileInfo::Kind::missing) {
        if (st.kind != FileInfo::Kind::regular) {
            error = named + " exists and is not a regular file (a device, FIFO or folder); "
                            "name a new file or a plain one to replace";
            return nullptr;
        }
        if (avoid && st.id == *avoid) {
            error = named + " is the memory file; name another file for the trace";
            return nullptr;
        }
    } else if (st.error) { // a dangling link is replaced like a missing file
        error = "cannot write " + named + ": " + std::strerror(st.error);
        return nullptr;
    }
    const std::string dir = folder_of(path);
    const std::string base = name_of(path);
    if (base.empty()) {
        error = "cannot write " + named + ": it names a folder";
        return nullptr;
    }
    // The temporary file sits in the target's own folder, so that the rename in close() stays
    // within one file system.
    std::string temp = join_path(dir, "." + base + ".XXXXXX");
    int fd = create_temp(temp); // mode 0600
    if (fd < 0) {
        error = "cannot write " + named + ": cannot create a file in '" + dir +
                "': " + std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<VcdTrace>(new VcdTrace(fd, path, std::move(temp)));
}

// Keeps only a pointer to inner, which must outlive the accesses made through this object. setup_
// has to be in place before header(), which asks probe_do for the first level of DO.
void VcdTrace::attach(PortIO& inner, Setup setup) {
    inner_ = &inner;
    setup_ = std::move(setup);
    header();
}

void VcdTrace::attach_lines() {
    lines_only_ = true;
    header();
}

void VcdTrace::header() {
    wall_start_ns_ = steady_ns();
    buf_ +=
        "$version pagerprog bus trace $end\n$timescale 100ns $end\n$scope module adapter $end\n";
    for (int w = 0; w < wires; ++w) {
        buf_ += "$var wire 1 ";
        // Each wire's identifier is one printable character counted from '!': CS is '!', SK is
        // '"', DO (3) is '$' and RD (10) is '+'.
        buf_ += char('!' + w);
        buf_ += ' ';
        buf_ += names[w];
        buf_ += " $end\n";
    }
    buf_ += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    // Lines low, DO released.
    for (int w = 0; w < wires; ++w)
        level_[w] = w == DO;
    if (setup_.probe_do) level_[DO] = setup_.probe_do().level;
    for (int w = 0; w < wires; ++w) {
        buf_ += level_[w] ? '1' : '0';
        buf_ += char('!' + w);
        buf_ += '\n';
    }
    buf_ += "$end\n";
    // The "#0" above counts as the last stamp, so a change at time 0 goes under it without a
    // second one.
    any_stamp_ = true;
    stamped_ = 0;
}

void VcdTrace::lines(std::uint64_t at_ns, std::uint8_t data, std::uint8_t status, bool sampled) {
    // Nanoseconds become 100 ns steps, rounded down: 1234 ns gives step 12, and the inputs go to
    // step 11.
    const std::uint64_t at = at_ns / 100;
    // The inputs as they were at the end of the moment before: just ahead of
    // the change, so that a decoder sampling DO on the SK fall sees them.
    const std::uint64_t before = at > 0 ? at - 1 : 0;
    set(LOOP_IN, status & hw::status::LOOP_IN, before);
    set(DO, status & hw::status::DO, before);
    data_lines(data, at);
    if (sampled) {
        set(RD, true, at);
        set(RD, false, at + 1);
    }
}

std::uint64_t VcdTrace::tick() {
    if (setup_.clock == Clock::bus) return inner_->now_ns() / 100;
    // With stamped_ at 500, a clock reading of 500 or less gives 501.
    std::uint64_t t = (steady_ns() - wall_start_ns_) / 100;
    // Two accesses within one step would hide a pulse: keep them apart.
    return t > stamped_ ? t : stamped_ + 1;
}

// Goes ahead of emit() so that a DO change already due is written at its own time first. Without
// this, a later stamp would come out before it and the change would land too late.
void VcdTrace::set(Wire w, bool level, std::uint64_t at) {
    if (do_pending_ && at >= do_at_) {
        do_pending_ = false;
        emit(DO, do_next_, do_at_);
    }
    emit(w, level, at);
}

void VcdTrace::emit(Wire w, bool level, std::uint64_t at) {
    // An unchanged level writes nothing, not even a time stamp.
    if (level_[w] == level) return;
    level_[w] = level;
    if (!any_stamp_ || at != stamped_) {
        // Times in a dump may not run backwards, so a late change is moved up to the last stamp.
        if (any_stamp_ && at < stamped_) at = stamped_;
        buf_ += '#';
        buf_ += std::to_string(at);
        buf_ += '\n';
        stamped_ = at;
        any_stamp_ = true;
    }
    buf_ += level ? '1' : '0';
    buf_ += char('!' + w);
    buf_ += '\n';
    if (buf_.size() >= flush_at) flush();
}

// DI and CS go out ahead of SK: under a shared stamp, a reader that takes changes in file order
// has the new data before the clock edge.
void VcdTrace::data_lines(std::uint8_t v, std::uint64_t at) {
    set(DI, v & hw::line::DI, at);
    set(LOOP_OUT, v & hw::line::LOOP, at);
    set(CS, v & hw::line::CS, at);
    set(SK, v & hw::line::SK, at);
    set(UPPER4, v & hw::line::UPPER4, at);
    set(UPPER5, v & hw::line::UPPER5, at);
    set(UPPER6, v & hw::line::UPPER6, at);
    set(UPPER7, v & hw::line::UPPER7, at);
}

std::uint8_t VcdTrace::in(std::uint16_t address) {
    // The access comes first and the time is taken after it. A base of 0 means the port is not
    // known yet, and nothing is recorded.
    std::uint8_t v = inner_->in(address);
    std::uint16_t base = setup_.base ? setup_.base() : 0;
    // The register shows the lines as they are: on hardware the trace starts
    // once detection has found the port, with its probe pattern still out.
    if (base && address == base) data_lines(v, tick());
    if (base && address == base + 1) {
        std::uint64_t at = tick();
        set(RD, true, at);
        set(LOOP_IN, v & hw::status::LOOP_IN, at);
        if (setup_.probe_do)
            probe(at);
        else
            set(DO, v & hw::status::DO, at);
        set(RD, false, at + 1);
    }
    return v;
}

void VcdTrace::probe(std::uint64_t at) {
    DoLevel d = setup_.probe_do();
    set(DO, d.level, at); // writes out a change that came due first
    do_pending_ = false;  // what the memory says now replaces what it said before
    // The "none" value is ruled out here, before the addition below could overflow it.
    if (d.change_at_ns != ~std::uint64_t(0) && d.next != d.level) {
        do_pending_ = true;
        do_next_ = d.next;
        // Rounded up, so the change never shows before it happens: 1250 ns gives step 13, 1200 ns
        // gives step 12.
        do_at_ = (d.change_at_ns + 99) / 100;
    }
}

void VcdTrace::out(std::uint16_t address, std::uint8_t value) {
    inner_->out(address, value);
    std::uint16_t base = setup_.base ? setup_.base() : 0;
    if (!base || address != base) return;
    std::uint64_t at = tick();
    data_lines(value, at);
    // Asked after the write has reached the memory, as the new line levels may have started a DO
    // change.
    if (setup_.probe_do) probe(at);
}

void VcdTrace::flush() {
    if (!buf_.empty() && fd_ >= 0 && !write_errno_)
        write_errno_ = write_all(fd_, buf_.data(), buf_.size());
    // Cleared even after a failed write, so the buffer does not grow for the rest of the run.
    buf_.clear();
}

bool VcdTrace::close(std::string& error) {
    if (fd_ < 0) return true;
    // One step past the last change, so that it has a length of its own.
    if (inner_ || lines_only_) {
        // set() itself finds the pending change due and writes it; its own emit() then sees no
        // difference.
        if (do_pending_) set(DO, do_next_, do_at_);
        buf_ += '#';
        // Ten steps are 1 us: a last change at 500 is followed by "#510".
        buf_ += std::to_string(stamped_ + 10);
        buf_ += '\n';
    }
    flush();
    // Closing can report a write error too, so it counts as one, but an earlier error is kept as
    // the reason.
    if (const int err = close_file(fd_); err && !write_errno_) write_errno_ = err;
    fd_ = -1;
    if (write_errno_) {
        error = "trace file '" + path_ +
                "' not written, the trace is incomplete: " + std::strerror(write_errno_);
        discard();
        return false;
    }
    if (const int err = replace_file(temp_, path_)) {
        error = "cannot put trace file '" + path_ + "' in place: " + std::strerror(err);
        discard();
        return false;
    }
    // The name now belongs to no file of ours; an empty temp_ keeps discard() from removing
    // anything.
    temp_.clear();
    return true;
}

// Can run repeatedly: fd_ and temp_ are reset, so the destructor does nothing after close().
void VcdTrace::discard() {
    if (fd_ >= 0) close_file(fd_);
    fd_ = -1;
    if (!temp_.empty()) remove_file(temp_);
    temp_.clear();
}

VcdTrace::~VcdTrace() {
    discard();
}

} // namespace pager
