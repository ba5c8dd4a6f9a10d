// Every back-end row of the composition root is whole: a name of its own,
// the hooks every row needs, settings that choose nothing by default, an
// adapter row with its form, parsers and help; and every option a row claims
// is one the command line takes and --help shows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/options.h"
#include "backend/backend.h"

namespace pager {
namespace {

TEST(BackEndRows, EachRowHasANameOfItsOwnAndTheHooksEveryRowNeeds) {
    std::set<std::string> names, adapters;
    ASSERT_FALSE(back_ends.empty());
    for (const BackEnd* b : back_ends) {
        ASSERT_NE(b->name, nullptr);
        SCOPED_TRACE(b->name);
        EXPECT_TRUE(names.insert(b->name).second) << "two rows named " << b->name;
        ASSERT_NE(b->chosen_by, nullptr);
        EXPECT_EQ(std::string(b->chosen_by).rfind("--", 0), 0u);
        ASSERT_TRUE(b->defaults);
        ASSERT_TRUE(b->chosen);
        EXPECT_TRUE(b->open);
        // Settings at their defaults choose no back end: the default one runs.
        EXPECT_FALSE(b->chosen(*b->defaults()));
        if (!b->adapter) continue;
        const AdapterRow& a = *b->adapter;
        ASSERT_NE(a.name, nullptr);
        EXPECT_TRUE(adapters.insert(a.name).second) << "two adapter rows named " << a.name;
        EXPECT_EQ(std::string(a.form).rfind(std::string("--adapter=") + a.name, 0), 0u) << a.form;
        EXPECT_TRUE(a.select);
        EXPECT_TRUE(a.pins);
        EXPECT_FALSE(a.help.empty());
    }
    EXPECT_TRUE(names.count(default_back_end.name));
}

// The options of a row, and the --adapter and --pins lines of an adapter row.
std::vector<const OptionText*> claimed(const BackEnd& b) {
    std::vector<const OptionText*> out;
    for (const BackEndOption& o : b.options)
        out.push_back(&o.text);
    if (b.adapter)
        for (const OptionText& t : b.adapter->help)
            out.push_back(&t);
    return out;
}

TEST(BackEndRows, EveryOptionARowClaimsIsTakenAndShown) {
    const std::string help = std::string(help_text);
    std::set<std::string> own; // the back ends' own options, one row each
    for (std::size_t i = 0; i < back_ends.size(); ++i) {
        const BackEnd* b = back_ends[i];
        SCOPED_TRACE(b->name);
        for (const BackEndOption& o : b->options)
            EXPECT_TRUE(own.insert(o.text.name).second) << o.text.name << " in two rows";
        for (const OptionText* t : claimed(*b)) {
            SCOPED_TRACE(t->name);
            EXPECT_EQ(std::string(t->name).rfind("--", 0), 0u);
            ASSERT_NE(t->help, nullptr);
            if (t->shown) {
                EXPECT_NE(std::string(t->help), "");
                EXPECT_NE(help.find(t->shown), std::string::npos) << "not in --help";
            }
            const std::string arg =
                std::string(t->name) + (t->value == ValueKind::none ? "" : "=x");
            const ParseResult r = parse_options({"read", arg});
            EXPECT_EQ(r.error.rfind("unknown option", 0), std::string::npos) << r.error;
        }
        // The row's adapter is one --adapter takes.
        if (b->adapter) {
            const ParseResult r =
                parse_options({"read", std::string("--adapter=") + b->adapter->name});
            EXPECT_EQ(r.error, "");
            ASSERT_EQ(r.options.back_end_settings.size(), back_ends.size());
            EXPECT_TRUE(b->chosen(*r.options.back_end_settings[i]));
        }
    }
}

} // namespace
} // namespace pager
