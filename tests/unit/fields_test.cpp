// The field table against the form it describes: each field's Ctrl key,
// typed on another field, brings the cursor to that field's value, and the
// label nearest before the value carries the field's letter.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "image/fields.h"
#include "ui/form_layout.h"

namespace pager::test {
namespace {

class FieldRow : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(FieldRow, HotKeyReachesTheField) {
    const int field = GetParam();
    const int code = fields[std::size_t(field)].hot_key;
    if (field == form::greeting_field) {
        EXPECT_EQ(code, 0) << "the greeting has no key of its own";
        return;
    }
    if (field == 1) keys.keys({13}); // start on field 2
    keys.keys({code});
    std::vector<int> seen;
    keys.before_key = [&](std::size_t) { seen.push_back(field_at_cursor()); };
    ASSERT_TRUE(run().script_ran_out);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_NE(seen[seen.size() - 2], field) << "started on the field itself";
    EXPECT_EQ(seen.back(), field) << "Ctrl code " << code;
    EXPECT_EQ(field_of_hot_key(code), field);
}

TEST_P(FieldRow, LetterIsTheLabelBeforeTheValue) {
    const int field = GetParam();
    keys.keys({});
    ASSERT_TRUE(run().script_ran_out);
    const form::Place& at = form::field[std::size_t(field)];
    const std::string before = row(at.row).substr(0, std::size_t(at.col - 1));
    const std::regex label(R"(\(([a-z])\))");
    std::string last;
    for (auto m = std::sregex_iterator(before.begin(), before.end(), label);
         m != std::sregex_iterator(); ++m)
        last = (*m)[1];
    EXPECT_EQ(last, std::string(1, fields[std::size_t(field)].letter)) << before;
}

INSTANTIATE_TEST_SUITE_P(Form, FieldRow, ::testing::Range(1, field_count + 1),
                         [](const auto& info) {
                             return std::string(1, fields[std::size_t(info.param)].letter) + "_" +
                                    fields[std::size_t(info.param)].key;
                         });

} // namespace
} // namespace pager::test
