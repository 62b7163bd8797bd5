// Platform services of the sysop tools: the owner named on the command line (--owner) and the
// time an output says it was made.

#include "platform/dirs.h"
#include "platform/timestamp.h"
#include "test_support.h"

#include <cstdlib>
#include <regex>
#include <string>

namespace zv {
namespace {

// Each spec goes through LookUpOwner. A found owner must carry the case's uid and gid and keep the
// spec text itself as its Name. A refusal must put the case's Error fragment into why.
TEST(OwnerTest, UsersAndGroupsByNameOrNumber) {
    struct Case {
        const char* Spec;
        bool Found;
        unsigned Uid, Gid;
        const char* Error; // part of the message when not found
    };
    // The pair "123456:0" and "123456" shows that a number with no entry is accepted only when its
    // group is given, since there is no entry to take a group from.
    const Case cases[] = {
        {"root", true, 0, 0, ""},
        {"0", true, 0, 0, ""},
        {"root:root", true, 0, 0, ""},
        {"root:0", true, 0, 0, ""},
        {"123456:0", true, 123456, 0, ""}, // a number without an entry, with its group given
        {"123456", false, 0, 0, "has no entry, so no group"},
        {"zv-no-such-user", false, 0, 0, "no user zv-no-such-user"},
        {"root:zv-no-such-group", false, 0, 0, "no group zv-no-such-group"},
        {"", false, 0, 0, "no user (empty)"},
        {":root", false, 0, 0, "no user (empty)"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto owner = platform::LookUpOwner(c.Spec, &why);
        // ASSERT ends the whole test on a mismatch, so owner is never dereferenced when absent,
        // and the remaining cases do not run.
        ASSERT_EQ(owner.has_value(), c.Found) << c.Spec << ": " << why;
        if (c.Found) {
            EXPECT_EQ(owner->Uid, c.Uid) << c.Spec;
            EXPECT_EQ(owner->Gid, c.Gid) << c.Spec;
            EXPECT_EQ(owner->Name, c.Spec);
        } else {
            EXPECT_NE(why.find(c.Error), std::string::npos) << c.Spec << ": " << why;
        }
    }
}

TEST(TimestampTest, SourceDateEpochFixesTheTimeInUtc) {
    const char* saved = std::getenv("SOURCE_DATE_EPOCH");
    // The value is copied at once because the setenv calls below may overwrite the storage getenv
    // pointed to; saved is then used only to tell set from unset.
    const std::string keep = saved ? saved : "";
    struct Case {
        const char* Epoch;
        const char* Iso;
        const char* Shown;
    };
    // The last case shows that Shown cuts to the minute rather than rounding: 12:00:59 keeps its
    // seconds in Iso but shows as 12:00.
    const Case cases[] = {{"0", "1970-01-01T00:00:00+00:00", "1970-01-01 00:00 +00:00"},
                          {"1796904000", "2026-12-10T12:00:00+00:00", "2026-12-10 12:00 +00:00"},
                          {"1796904059", "2026-12-10T12:00:59+00:00", "2026-12-10 12:00 +00:00"}};
    for (const Case& c : cases) {
        setenv("SOURCE_DATE_EPOCH", c.Epoch, 1);
        const platform::Timestamp t = platform::CurrentTimestamp();
        EXPECT_EQ(t.Iso, c.Iso) << c.Epoch;
        EXPECT_EQ(t.Shown, c.Shown) << c.Epoch;
    }
    // Not a number: the clock's own time, in the same forms.
    for (const char* junk : {"", "soon", "12x", "-5"}) {
        setenv("SOURCE_DATE_EPOCH", junk, 1);
        const platform::Timestamp t = platform::CurrentTimestamp();
        // The live clock gives no fixed value, so only the shape is checked, with the year held to
        // 20xx.
        EXPECT_TRUE(std::regex_match(
            t.Iso, std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"
                              "[+-][0-9]{2}:[0-9]{2}")))
            << junk << ": " << t.Iso;
        // Shown must be Iso's date, a space, and Iso's hours and minutes, whatever the clock said.
        EXPECT_EQ(t.Shown.substr(0, 16), t.Iso.substr(0, 10) + " " + t.Iso.substr(11, 5));
    }
    if (saved)
        setenv("SOURCE_DATE_EPOCH", keep.c_str(), 1);
    else
        unsetenv("SOURCE_DATE_EPOCH");
}

} // namespace
} // namespace zv
