// The safe stop of a whole-memory transfer on a signal: the memory is left
// write-disabled and every line idle before the run ends, so a pager taken
// off the adapter afterwards is never left half-selected or write-enabled.
#include "link/link.h"

namespace pager {

TransferStop::TransferStop(Kind kind, unsigned total)
    : kind_(kind), total_(total), write_enabled_(kind == writing) {}

std::function<void(unsigned)> transfer_progress;

void TransferStop::at_word_boundary(unsigned done) {
    if (pending_signal()) stop(done);
    if (transfer_progress) transfer_progress(done);
}

void TransferStop::words_done(unsigned before, unsigned done) {
    if (transfer_progress)
        for (unsigned k = before + 1; k < done; ++k)
            transfer_progress(k);
    at_word_boundary(done);
}

void TransferStop::stop(unsigned done) {
    const int sig = pending_signal();
    lower_line(line::CS);
    lower_line(line::SK);
    if (write_enabled_) wdsp(); // no stray write may reach the memory later
    lower_line(line::CS);
    lower_line(line::SK);
    clear_port(); // idle: all eight data lines low
    throw ProgramExit{128 + sig, stop_message(kind_, done, total_)};
}

std::string stop_message(TransferStop::Kind kind, unsigned done, unsigned total) {
    const std::string of = std::to_string(done) + " of " + std::to_string(total);
    switch (kind) {
    case TransferStop::writing:
        if (done == 0)
            return "pager write stopped before its first word: the pager was not changed";
        if (done >= total)
            return "pager write stopped after word " + of +
                   ", before the check: write it again to check the pager";
        return "pager write stopped after word " + of +
               ": the pager holds a partial image; write it again";
    case TransferStop::checking:
        return "pager write stopped while checking, after word " + of +
               ": the image was written but not checked; write it again";
    case TransferStop::reading:
        break;
    }
    return "pager read stopped after word " + of + ": nothing read was taken; read it again";
}

} // namespace pager
