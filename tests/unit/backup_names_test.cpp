// The names the backups listing and restore take for backups: only what
// save_backup makes (TIME-A<address>[-N].bin), read back to its time,
// address and number; anything else is no backup, so a stray file in the
// folder is never written to a pager.
#include <gtest/gtest.h>

#include "commands/backups.h"

using namespace pager;

namespace {
struct NameCase {
    const char* name;
    bool backup;
    long long when = 0;
    long long address = -1; // -1: none
    int number = 1;
};

TEST(BackupNames, OnlyTheNamesSaveBackupMakes) {
    const NameCase cases[] = {
        {"20270104-091502Z-A1000016.bin", true, 1799054102, 1000016, 1},
        {"20270104-091502Z-A1000016-2.bin", true, 1799054102, 1000016, 2},
        {"20270104-091502Z-A1000016-1000.bin", true, 1799054102, 1000016, 1000},
        {"20270104-091502Z-Anone.bin", true, 1799054102, -1, 1},
        {"20270104-091502Z-Anone-3.bin", true, 1799054102, -1, 3},
        {"20270104-091502Z-A0.bin", true, 1799054102, 0, 1},
        {"20270104-091502Z-A2097151.bin", true, 1799054102, 2097151, 1},
        // Not as save_backup names them.
        {"20270104-091502Z-A2097152.bin", false},   // beyond the highest address
        {"20270104-091502Z-A01000016.bin", false},  // a leading zero
        {"20270104-091502Z-A1000016-1.bin", false}, // the first has no number
        {"20270104-091502Z-A1000016-02.bin", false},
        {"20270104-091502Z-A1000016-x.bin", false},
        {"20270104-091502Z-A1000016.BIN", false},
        {"20270104-091502Z-A1000016.bin~", false},
        {"20270104-091502-A1000016.bin", false},  // no Z: not UTC
        {"20271304-091502Z-A1000016.bin", false}, // month 13
        {"20270104-250000Z-A1000016.bin", false}, // hour 25
        {"2027010-0915020Z-A1000016.bin", false},
        {"20270104-091502Z-A.bin", false},
        {"20270104-091502Z-Anone-.bin", false},
        {"notes.txt", false},
        {"", false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto b = parse_backup_name(c.name);
        ASSERT_EQ(b.has_value(), c.backup);
        if (!b) continue;
        EXPECT_EQ(b->stamp, std::string(c.name).substr(0, 16));
        EXPECT_EQ(static_cast<long long>(b->when), c.when);
        EXPECT_EQ(b->address ? static_cast<long long>(*b->address) : -1, c.address);
        EXPECT_EQ(b->number, c.number);
    }
}
} // namespace
