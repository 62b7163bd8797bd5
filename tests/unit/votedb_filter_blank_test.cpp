// A filter list with stray lines of blanks: they hold no word, so the callers' blanks are left
// alone while the real words are still masked.
#include "config/settings.h"
#include "door/init_exit.h"
#include "test_support.h"
#include "votedb/prompts.h"
#include "votedb/user_startup.h"

#include <string>

namespace zv {
namespace {

using FilterBlankTest = test::DoorTest;

TEST_F(FilterBlankTest, LinesOfBlanksAreNoFilterWords) {
    Door.DataPath = Dir();
    WriteFile("VADEVOZ.FLT", " \r\nheck\r\n\t\r\n   \r\n;comment\r\nrats\r\n");
    LoadFilterList();
    ASSERT_EQ(Filters.FilterCount, 2);
    EXPECT_EQ(Filters.FilterWords[1], "HECK");
    EXPECT_EQ(Filters.FilterWords[2], "RATS");

    Cfg.FilterEnabled = true;
    Cfg.FilterMaskChar = '*';
    std::string text = "Oh heck, the rats ate my lunch";
    MaskAllFilterWords(text);
    EXPECT_EQ(text, "Oh ****, the **** ate my lunch");
}

} // namespace
} // namespace zv
