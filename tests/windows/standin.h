// What the stand-in vendor libraries share (ch341dll_standin.cpp,
// ftd2xx_standin.cpp): their settings from the test's environment, and the
// simulated 93C66 behind the chip's pins on the memory file it names.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "sim/eeprom93c66.h"
#include "sim/memory_file.h"

namespace pager::standin {

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The pager's memory: the file the variable names (512 bytes, as
// --simulate=FILE; none: a blank one of its own), written back as it changes.
struct Memory {
    std::unique_ptr<MemoryFile> file;
    std::unique_ptr<Eeprom93C66> memory;
    explicit Memory(const char* variable) {
        const std::string path = env(variable);
        if (!path.empty()) {
            std::string err;
            file = MemoryFile::open(path, err);
        }
        memory = std::make_unique<Eeprom93C66>(file ? file->bytes() : nullptr);
        memory->set_sink(file.get());
    }
};

} // namespace pager::standin
