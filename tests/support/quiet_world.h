// A CommandWorld with no one at the bench: no terminal to ask on or to draw
// progress on, the power-up wait not waited, the clock stopped at `now`. The
// tests', fuzzers' and benchmarks' worlds add the adapter they attach.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "app/commands.h"
#include "platform/ports.h"

namespace pager::test {

class QuietWorld : public CommandWorld {
  public:
    explicit QuietWorld(std::time_t now = 0) : now_(now) {}
    void wait_ms(unsigned) override {}
    std::time_t now() override { return now_; }
    bool can_ask() override { return false; }
    std::optional<std::string> ask(const std::string&) override { return std::nullopt; }
    bool err_is_terminal() override { return false; }

  private:
    std::time_t now_;
};

// A quiet world whose pager sits on the world's own port (pager_port()),
// the active port from each attach to its detach.
class PortWorld : public QuietWorld {
  public:
    using QuietWorld::QuietWorld;
    virtual PortIO& pager_port() = 0;
    std::string attach(unsigned) override {
        set_ports(&pager_port());
        return {};
    }
    bool detach() override {
        set_ports(nullptr);
        return true;
    }
};

} // namespace pager::test
