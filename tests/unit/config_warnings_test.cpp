// The values zavvote-config writes but warns about: each nonsense value gives its one warning,
// the shipped configuration none, and the default language is looked for in the door
// directory the way the door looks for it.

#include "config/config_file.h"
#include "config/config_text.h"
#include "config/config_warnings.h"
#include "test_support.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zv {
namespace {

// Compiles the shipped text configuration from the source tree into a record. A compile failure is
// reported with the compiler's reason, but the record is still returned, so the calling case goes
// on from whatever was filled.
ConfigRecord Shipped() {
    // Binary mode keeps the file's line endings as they are on the way to CompileConfigText.
    std::ifstream f(std::string(ZV_SOURCE_DIR) + "/door/VADEVOZ.CFG.txt", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    ConfigRecord r;
    ConfigTextError e;
    EXPECT_TRUE(CompileConfigText(ss.str(), &r, &e)) << e.Reason;
    return r;
}

// Joins the warnings one per line, so a failing case prints every warning it got and not only
// their count.
std::string All(const std::vector<std::string>& w) {
    std::string out;
    for (const auto& s : w)
        out += s + "\n";
    return out;
}

class ConfigWarningsTest : public test::DoorTest {};

// The cases sit on both sides of each limit. SysopLevel 0 warns but 1 does not. InactivityTimeout
// 1 and 29 warn, while 30 and 0 (no timeout) do not. LockedBaud 5 and 19000 warn with the rate the
// door would use instead, while 38400 and 115200 pass. ColourPrompt 16 warns but 8 does not. Bar
// text 1 on bar 1 warns, but 9 on 1 does not.
TEST_F(ConfigWarningsTest, EachNonsenseValueGivesItsOneWarning) {
    struct Case {
        const char* Name;
        std::function<void(ConfigRecord&)> Change;
        // Matched as a substring of the one warning, so a case such as "after 29 seconds" checks
        // only the telling part of the message.
        const char* Warning; // nullptr: none
    };
    const Case cases[] = {
        {"shipped", [](ConfigRecord&) {}, nullptr},
        {"sysop level 0", [](ConfigRecord& r) { r.SysopLevel = 0; },
         "SysopLevel 0 makes every caller the sysop"},
        {"sysop level 1", [](ConfigRecord& r) { r.SysopLevel = 1; }, nullptr},
        {"timeout 1 s", [](ConfigRecord& r) { r.InactivityTimeout = 1; },
         "InactivityTimeout 1 throws a caller out after 1 second without a key"},
        {"timeout 29 s", [](ConfigRecord& r) { r.InactivityTimeout = 29; }, "after 29 seconds"},
        {"timeout 30 s", [](ConfigRecord& r) { r.InactivityTimeout = 30; }, nullptr},
        {"no timeout", [](ConfigRecord& r) { r.InactivityTimeout = 0; }, nullptr},
        {"empty sysop name", [](ConfigRecord& r) { r.SysopName.clear(); }, "SysopName is empty"},
        {"empty BBS name", [](ConfigRecord& r) { r.BbsName.clear(); }, "BbsName is empty"},
        {"rate 5", [](ConfigRecord& r) { r.LockedBaud = 5; },
         "LockedBaud 5 is no line rate; the door would open the line at 300"},
        {"rate 19000", [](ConfigRecord& r) { r.LockedBaud = 19000; },
         "LockedBaud 19000 is no line rate; the door would open the line at 19200"},
        {"rate -1", [](ConfigRecord& r) { r.LockedBaud = -1; }, "LockedBaud -1 is no rate"},
        {"rate 38400", [](ConfigRecord& r) { r.LockedBaud = 38400; }, nullptr},
        {"rate 115200", [](ConfigRecord& r) { r.LockedBaud = 115200; }, nullptr},
        {"blinking frame", [](ConfigRecord& r) { r.ColourFrame = 9; },
         "ColourFrame 9 makes every frame blink"},
        {"black prompt", [](ConfigRecord& r) { r.ColourPrompt = 16; },
         "ColourPrompt 16 is black on the black background"},
        {"dark grey prompt", [](ConfigRecord& r) { r.ColourPrompt = 8; }, nullptr},
        {"bar text the bar's colour",
         [](ConfigRecord& r) {
             r.ColourBarFore = 1;
             r.ColourBarBack = 1;
         },
         "ColourBarFore 1 on ColourBarBack 1"},
        {"bright bar text",
         [](ConfigRecord& r) {
             r.ColourBarFore = 9;
             r.ColourBarBack = 1;
         },
         nullptr},
        {"no right bracket", [](ConfigRecord& r) { r.BracketRight = 0; },
         "BracketLeft or BracketRight is character 0"},
    };
    // Every case starts again from the shipped record, so one case's change never carries into the
    // next.
    for (const Case& c : cases) {
        ConfigRecord r = Shipped();
        c.Change(r);
        // The fixture's door directory goes in too, so the default-language check runs here as
        // well and must stay silent for the shipped language.
        const std::vector<std::string> w = ConfigWarnings(r, Dir());
        if (c.Warning == nullptr) {
            EXPECT_TRUE(w.empty()) << c.Name << ":\n" << All(w);
        } else {
            // An assertion here leaves the test at the first case with the wrong count, so the
            // find below never reads w[0] of an empty vector.
            ASSERT_EQ(w.size(), 1u) << c.Name << ":\n" << All(w);
            EXPECT_NE(w[0].find(c.Warning), std::string::npos) << c.Name << ": " << w[0];
        }
    }
}

// The cases cover several situations. No files at all gives no warning. ENGLISH is found as
// "english.vdl", so case does not matter. A single language file is accepted whatever is
// configured. A missing language among several warns. An empty setting is looked for as DEFAULT. A
// directory holding only the program warns.
TEST_F(ConfigWarningsTest, TheDefaultLanguageIsLookedForInTheDoorDirectory) {
    struct Case {
        const char* Name;
        std::vector<std::string> Files; // in the door directory
        const char* Language;
        const char* Warning; // nullptr: none
    };
    const Case cases[] = {
        {"not a door directory yet", {}, "KLINGON", nullptr},
        {"found in another case", {"english.vdl", "DEUTSCH.VDL"}, "ENGLISH", nullptr},
        {"the only language is used anyway", {"DEUTSCH.VDL"}, "KLINGON", nullptr},
        {"missing among several", {"ENGLISH.VDL", "DEUTSCH.VDL"}, "KLINGON", "no KLINGON.VDL in "},
        {"empty means DEFAULT", {"ENGLISH.VDL", "DEUTSCH.VDL"}, "", "no DEFAULT.VDL in "},
        {"a door without any language", {"zavvote"}, "ENGLISH", "no ENGLISH.VDL in "},
    };
    for (const Case& c : cases) {
        StartFreshDoor();
        for (const std::string& f : c.Files)
            WriteFile(f, "x");
        ConfigRecord r = Shipped();
        r.DefaultLanguage = c.Language;
        const std::vector<std::string> w = ConfigWarnings(r, Dir());
        if (c.Warning == nullptr) {
            EXPECT_TRUE(w.empty()) << c.Name << ":\n" << All(w);
        } else {
            ASSERT_EQ(w.size(), 1u) << c.Name << ":\n" << All(w);
            // The directory is appended to the expected text, so the message must name the door
            // directory straight after the missing file, as in "no KLINGON.VDL in " followed by
            // Dir().
            EXPECT_NE(w[0].find(c.Warning + Dir()), std::string::npos) << c.Name << ": " << w[0];
        }
    }
}

} // namespace
} // namespace zv
