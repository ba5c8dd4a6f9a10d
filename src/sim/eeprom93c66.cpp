#include "sim/eeprom93c66.h"

#include <limits>

namespace pager {

namespace {
// The shortest time from one SK rise to the next (1 / fSK).
constexpr std::uint32_t sk_period_ns(const hw::Timing& t) {
    return (1'000'000'000u + t.sk_max_hz - 1) / t.sk_max_hz;
}
constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();
ViolationObserver observer = nullptr;
} // namespace

const char* violation_name(Violation v) {
    static const char* const names[] = {"tSKH", "tSKL", "fSK", "tCSS", "tCS",
                                        "tDIS", "tDIH", "tPD", "tSV",  "tWC"};
    return names[int(v)];
}

std::optional<hw::Geometry> geometry_named(const std::string& name) {
    for (const hw::Memory& m : hw::family)
        for (bool x8 : {false, true})
            if (name == geometry_name({&m, x8})) return hw::Geometry{&m, x8};
    return std::nullopt;
}

std::string geometry_name(const hw::Geometry& g) {
    std::string n = g.part->name;
    for (char& c : n)
        c = char(c == 'C' ? 'c' : c);
    return g.x8 ? n + "-x8" : n;
}

void set_violation_observer(ViolationObserver o) {
    observer = o;
}

Eeprom93C66::Eeprom93C66(std::uint8_t* store, EepromFaults faults, std::uint64_t write_cycle_us,
                         const hw::Timing* part, hw::Geometry geometry)
    : geometry_(geometry), cell_mask_(geometry.cells() - 1),
      address_mask_((1u << geometry.address_bits()) - 1),
      own_(store ? 0 : geometry.bytes(), 0xFF), // a blank part reads all ones
      cells_(store ? store : own_.data()), stuck_(geometry.cells()),
      never_ready_(faults.never_ready), cycle_ns_(write_cycle_us * 1000), part_(part),
      sk_period_ns_(part ? sk_period_ns(*part) : 0) {
    cs_rise_ = cs_fall_ = sk_rise_ = sk_fall_ = di_change_ = never;
    for (unsigned n : faults.stuck_words)
        if (n < geometry.cells()) stuck_[n] = true;
}

// The pager keeps its power when the program ends, so a cycle under way
// still finishes.
Eeprom93C66::~Eeprom93C66() {
    if (busy_ && !never_ready_) finish_cycle();
}

std::uint16_t Eeprom93C66::word(unsigned n) const {
    n &= cell_mask_;
    if (geometry_.x8) return cells_[n];
    return std::uint16_t(cells_[2 * n] | cells_[2 * n + 1] << 8);
}

void Eeprom93C66::load(unsigned n, std::uint16_t value) {
    n &= cell_mask_;
    if (geometry_.x8) {
        cells_[n] = std::uint8_t(value & 0xFF);
        return;
    }
    cells_[2 * n] = std::uint8_t(value & 0xFF);
    cells_[2 * n + 1] = std::uint8_t(value >> 8);
}

void Eeprom93C66::store(unsigned n, std::uint16_t value) {
    n &= cell_mask_;
    if (stuck_[n] || failed_) return;
    load(n, value);
    const std::size_t width = geometry_.x8 ? 1 : 2;
    if (sink_ && !sink_->stored(n * width, width)) failed_ = true;
}

std::uint64_t Eeprom93C66::violations() const {
    std::uint64_t n = 0;
    for (std::uint64_t v : violations_)
        n += v;
    return n;
}

std::string Eeprom93C66::violation_summary() const {
    std::string s;
    for (int k = 0; k < violation_kinds; ++k) {
        if (!violations_[k]) continue;
        if (!s.empty()) s += ", ";
        s += violation_name(Violation(k));
        s += ' ';
        s += std::to_string(violations_[k]);
    }
    return s;
}

void Eeprom93C66::breach(Violation v, std::uint64_t now_ns) {
    ++violations_[int(v)];
    if (observer) observer(v, now_ns);
}

// The AC limits of the part's class that this move of the lines must keep.
void Eeprom93C66::check_move(bool cs, bool sk, bool di, std::uint64_t now_ns) {
    const bool cs_up = cs && !cs_;
    const bool sk_up = sk && !sk_, sk_down = !sk && sk_;
    const bool di_moved = di != di_;
    const hw::Timing& t = *part_;
    if (cs_up && cs_fall_ != never) check(Violation::cs_low, cs_fall_, t.cs_low_ns, now_ns);
    // While selected the part takes SK and DI; edges of an earlier
    // selection, or of none, set no limit.
    const std::uint64_t selected_at = cs_up ? now_ns : cs_rise_;
    auto in_selection = [&](std::uint64_t at) { return at != never && at >= selected_at; };
    if (cs && sk_up) {
        check(Violation::cs_setup, selected_at, t.cs_setup_ns, now_ns);
        if (in_selection(sk_fall_)) check(Violation::sk_low, sk_fall_, t.sk_low_ns, now_ns);
        if (in_selection(sk_rise_)) check(Violation::sk_rate, sk_rise_, sk_period_ns_, now_ns);
        check(Violation::di_setup,
              di_moved              ? now_ns
              : di_change_ == never ? 0
                                    : di_change_,
              t.di_setup_ns, now_ns);
    }
    if (cs && !cs_up && sk_down && in_selection(sk_rise_))
        check(Violation::sk_high, sk_rise_, t.sk_high_ns, now_ns);
    if (cs && !cs_up && di_moved && !sk_up && in_selection(sk_rise_))
        check(Violation::di_hold, sk_rise_, t.di_hold_ns, now_ns);
}

void Eeprom93C66::drive(bool cs, bool sk, bool di, std::uint64_t now_ns) {
    finish_cycle_if_due(now_ns);
    if (part_) { // the edges' times serve only the AC checks
        check_move(cs, sk, di, now_ns);
        if (cs != cs_) (cs ? cs_rise_ : cs_fall_) = now_ns;
        if (sk != sk_) (sk ? sk_rise_ : sk_fall_) = now_ns;
        if (di != di_) di_change_ = now_ns;
    }
    di_ = di;

    if (!cs) {
        if (cs_) cs_fall(now_ns);
        cs_ = false;
        sk_ = sk;
        return;
    }
    if (!cs_) {
        // A new selection: a running cycle shows its status on DO, otherwise
        // the part waits for a start bit.
        phase_ = busy_ ? Phase::status : Phase::idle;
        lost_ = false;
        nbits_ = 0;
        shift_ = 0;
        op_ = Op::none;
    }
    if (sk && !sk_ && !failed_) rise(di, now_ns);
    cs_ = true;
    sk_ = sk;
}

void Eeprom93C66::rise(bool di, std::uint64_t now_ns) {
    switch (phase_) {
    case Phase::status:
        if (busy_) { // no instruction is taken while the cycle runs
            // The instruction is lost. A part that never gets ready is broken,
            // and a host that has given up on it may well try to disable it.
            if (di && part_ && !never_ready_ && !lost_) breach(Violation::busy, now_ns);
            lost_ = lost_ || di;
            return;
        }
        [[fallthrough]];
    case Phase::idle:
        if (di) { // the start bit; zeros before it are ignored
            if (sink_ && !sink_->check()) {
                failed_ = true;
                return;
            }
            phase_ = Phase::command;
            nbits_ = 0;
            shift_ = 0;
        }
        return;
    case Phase::command: {
        shift_ = shift_ << 1 | unsigned(di);
        const int address_bits = geometry_.address_bits();
        if (++nbits_ < 2 + address_bits) return;
        unsigned opcode = shift_ >> address_bits & 3;
        addr_ = shift_ & address_mask_;
        nbits_ = 0;
        shift_ = 0;
        switch (opcode) {
        case 2: // READ: a dummy 0 after the last address bit
            phase_ = Phase::read_out;
            do_ = false;
            read_bit_ = geometry_.data_bits();
            return;
        case 1:
            op_ = Op::write;
            phase_ = Phase::data_in;
            return;
        case 3:
            op_ = Op::erase;
            phase_ = Phase::complete;
            return;
        default:
            switch (addr_ >> (address_bits - 2)) { // the two bits after the opcode 00
            case 3:
                ewen_ = true;
                phase_ = Phase::complete;
                return;
            case 0:
                ewen_ = false;
                phase_ = Phase::complete;
                return;
            case 2:
                op_ = Op::eral;
                phase_ = Phase::complete;
                return;
            default:
                op_ = Op::wral;
                phase_ = Phase::data_in;
                return;
            }
        }
    }
    case Phase::data_in:
        shift_ = shift_ << 1 | unsigned(di);
        if (++nbits_ == geometry_.data_bits()) phase_ = Phase::complete;
        return;
    case Phase::read_out:
        if (read_bit_ == 0) { // sequential read: on to the next word
            addr_ = (addr_ + 1) & cell_mask_;
            read_bit_ = geometry_.data_bits();
        }
        --read_bit_;
        do_ = word(addr_) >> read_bit_ & 1;
        return;
    case Phase::complete:
        return; // further clocks change nothing
    }
}

void Eeprom93C66::cs_fall(std::uint64_t now_ns) {
    // Only a fully clocked instruction starts a cycle, and only when enabled.
    if (phase_ == Phase::complete && op_ != Op::none && ewen_ && !busy_) {
        busy_ = true;
        cycle_op_ = op_;
        cycle_addr_ = addr_;
        cycle_data_ = std::uint16_t(shift_);
        cycle_end_ = never_ready_ ? never : now_ns + cycle_ns_;
        finish_cycle_if_due(now_ns);
    }
    phase_ = Phase::idle;
    op_ = Op::none;
    do_ = true;
}

void Eeprom93C66::finish_cycle() {
    switch (cycle_op_) {
    case Op::write:
        store(cycle_addr_, cycle_data_);
        break;
    case Op::erase:
        store(cycle_addr_, 0xFFFF);
        break;
    case Op::eral:
        for (unsigned n = 0; n < geometry_.cells(); ++n)
            store(n, 0xFFFF);
        break;
    case Op::wral:
        for (unsigned n = 0; n < geometry_.cells(); ++n)
            store(n, cycle_data_);
        break;
    case Op::none:
        break;
    }
    busy_ = false;
    cycle_op_ = Op::none;
    ++cycles_completed_;
}

std::uint64_t Eeprom93C66::do_valid_from() const {
    if (!part_ || !cs_ || failed_) return 0;
    if (phase_ == Phase::read_out) return sk_rise_ + part_->do_valid_ns;
    if (phase_ == Phase::status) return cs_rise_ + part_->status_valid_ns;
    return 0;
}

bool Eeprom93C66::driven_do() const {
    if (!cs_ || failed_) return true; // released: the pull-up
    switch (phase_) {
    case Phase::status:
        return !busy_;
    case Phase::read_out:
        return do_;
    default:
        return true;
    }
}

bool Eeprom93C66::sample_do(std::uint64_t now_ns) {
    finish_cycle_if_due(now_ns);
    if (now_ns < do_valid_from()) {
        breach(phase_ == Phase::read_out ? Violation::pd : Violation::sv, now_ns);
        return true; // not driven yet: the pull-up
    }
    return driven_do();
}

std::uint64_t Eeprom93C66::do_steady_until(std::uint64_t now_ns) {
    // Each sample taken too soon is a breach of its own.
    if (now_ns < do_valid_from()) return now_ns;
    if (!busy_) return never;
    // A cycle under way is finished at its end by the next look, so that the
    // word is stored at once; only then may DO change.
    return cycle_end_ > now_ns ? cycle_end_ : now_ns;
}

DoLevel Eeprom93C66::probe_do(std::uint64_t now_ns) {
    finish_cycle_if_due(now_ns);
    const std::uint64_t valid = do_valid_from();
    if (now_ns < valid) return {true, valid, driven_do()};
    if (cs_ && !failed_ && phase_ == Phase::status && busy_) return {false, cycle_end_, true};
    return {driven_do(), never, driven_do()};
}

} // namespace pager
