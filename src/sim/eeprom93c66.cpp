#include "sim/eeprom93c66.h"

#include <limits>

namespace pager {

Eeprom93C66::Eeprom93C66(std::uint8_t* store, EepromFaults faults, std::uint64_t write_cycle_us)
    : cells_(store ? store : own_.data()), never_ready_(faults.never_ready),
      cycle_us_(write_cycle_us) {
    if (!store) own_.fill(0xFF); // a blank part reads all ones
    for (unsigned n : faults.stuck_words)
        if (n < unsigned(words)) stuck_[n] = true;
}

// The pager keeps its power when the program ends, so a cycle under way
// still finishes.
Eeprom93C66::~Eeprom93C66() {
    if (busy_ && !never_ready_) finish_cycle();
}

std::uint16_t Eeprom93C66::word(unsigned n) const {
    n &= hw::address_mask;
    return std::uint16_t(cells_[2 * n] | cells_[2 * n + 1] << 8);
}

void Eeprom93C66::load(unsigned n, std::uint16_t value) {
    n &= hw::address_mask;
    cells_[2 * n] = std::uint8_t(value & 0xFF);
    cells_[2 * n + 1] = std::uint8_t(value >> 8);
}

void Eeprom93C66::store(unsigned n, std::uint16_t value) {
    if (stuck_[n] || failed_) return;
    load(n, value);
    if (sink_ && !sink_->stored(n)) failed_ = true;
}

void Eeprom93C66::lines(bool cs, bool sk, bool di, std::uint64_t now_us) {
    finish_cycle_if_due(now_us);
    if (!cs) {
        if (cs_) cs_fall(now_us);
        cs_ = false;
        sk_ = sk;
        return;
    }
    if (!cs_) {
        // A new selection: a running cycle shows its status on DO, otherwise
        // the part waits for a start bit.
        phase_ = busy_ ? Phase::status : Phase::idle;
        nbits_ = 0;
        shift_ = 0;
        op_ = Op::none;
    }
    if (sk && !sk_ && !failed_) rise(di);
    cs_ = true;
    sk_ = sk;
}

void Eeprom93C66::rise(bool di) {
    switch (phase_) {
    case Phase::status:
        if (busy_) return; // no instruction is taken while the cycle runs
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
        if (++nbits_ < 2 + hw::address_bits) return;
        unsigned opcode = shift_ >> hw::address_bits & 3;
        addr_ = shift_ & hw::address_mask;
        nbits_ = 0;
        shift_ = 0;
        switch (opcode) {
        case 2: // READ: a dummy 0 after the last address bit
            phase_ = Phase::read_out;
            do_ = false;
            read_bit_ = hw::word_bits;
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
            switch (addr_ >> (hw::address_bits - 2)) { // the two bits after the opcode 00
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
        if (++nbits_ == hw::word_bits) phase_ = Phase::complete;
        return;
    case Phase::read_out:
        if (read_bit_ == 0) { // sequential read: on to the next word
            addr_ = (addr_ + 1) & hw::address_mask;
            read_bit_ = hw::word_bits;
        }
        --read_bit_;
        do_ = word(addr_) >> read_bit_ & 1;
        return;
    case Phase::complete:
        return; // further clocks change nothing
    }
}

void Eeprom93C66::cs_fall(std::uint64_t now_us) {
    // Only a fully clocked instruction starts a cycle, and only when enabled.
    if (phase_ == Phase::complete && op_ != Op::none && ewen_ && !busy_) {
        busy_ = true;
        cycle_op_ = op_;
        cycle_addr_ = addr_;
        cycle_data_ = std::uint16_t(shift_);
        cycle_end_ = never_ready_ ? std::numeric_limits<std::uint64_t>::max() : now_us + cycle_us_;
        finish_cycle_if_due(now_us);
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
        for (unsigned n = 0; n < unsigned(words); ++n)
            store(n, 0xFFFF);
        break;
    case Op::wral:
        for (unsigned n = 0; n < unsigned(words); ++n)
            store(n, cycle_data_);
        break;
    case Op::none:
        break;
    }
    busy_ = false;
    cycle_op_ = Op::none;
    ++cycles_completed_;
}

bool Eeprom93C66::dout(std::uint64_t now_us) {
    finish_cycle_if_due(now_us);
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

std::uint64_t Eeprom93C66::dout_steady_until(std::uint64_t now_us) {
    if (!busy_) return std::numeric_limits<std::uint64_t>::max();
    // A cycle under way is finished at its end by the next look, so that the
    // word is stored at once; only then may DO change.
    return cycle_end_ > now_us ? cycle_end_ : now_us;
}

} // namespace pager
