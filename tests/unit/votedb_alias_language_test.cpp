// The language choice and a new caller's alias, on real files in a door directory: which files
// are listed and in what order, the bar and its scrolling, what is saved and logged, and the
// alias box with its refusals.
#include "votedb/alias_language.h"

#include "door/log.h"
#include "menu_keys_fixture.h"
#include "votedb/prompts.h"
#include "votedb/vote_db.h"
#include "votedb_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

using test::ExitCodeOf;
using test::MakeUser;
using test::UserBytes;

using test::kEsc;

// A language file: display name, hot keys and string 3 (a main menu item) to tell it by.
std::string LanguageFile(const std::string& display, const std::string& item) {
    LanguageImage image;
    image.Name = display;
    image.HotKeys = "JNABCDEFGHIJKLMN";
    for (int n = 1; n <= kLanguageStrings; ++n)
        image.Strings[static_cast<std::size_t>(n)] = "T" + std::to_string(n);
    image.Strings[3] = item;
    return EncodeLanguage(image);
}

class AliasLanguageTest : public test::MenuKeysTest {
  protected:
    void SetUp() override {
        MenuKeysTest::SetUp();
        Caller.UserName = "Anna Caller";
        Cfg.BracketLeft = '[';
        Cfg.BracketRight = ']';
        test::SetLanguageStrings({{1, "Yes"},
                                  {2, "No"},
                                  {3, "Default item"},
                                  {91, "Use %T?"},
                                  {92, "Taken!"},
                                  {104, "Pick one"}});
        Lang.HotKeys = {'Y', 'N'};
    }

    // Writes the user file and loads the caller's record from it.
    void Users(const std::vector<UserRecord>& users) {
        WriteFile(Cfg.FileBaseName + ".USR", UserBytes(users));
        FindUser();
    }
    void LanguageFiles(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [file, display] : files)
            WriteFile(file, LanguageFile(display, display + " item"));
    }
    std::string Log() const {
        return Exists(Cfg.FileBaseName + ".LOG") ? ReadFile(Cfg.FileBaseName + ".LOG") : "";
    }
    std::string UserFile() const { return ReadFile(Cfg.FileBaseName + ".USR"); }
    // The box rows (14-20) that carry the bar.
    static std::vector<int> BarRows() {
        std::vector<int> rows;
        for (int r = 14; r <= 20; ++r)
            if (Screen().At(34, r).Attr >> 4 == 1) rows.push_back(r);
        return rows;
    }
};

TEST_F(AliasLanguageTest, CountLanguageFilesMakesTheOnlyFileTheDefault) {
    Cfg.DefaultLanguage = "ENGLISH";
    CountLanguageFiles();
    EXPECT_FALSE(Votes.SingleLanguage);

    LanguageFiles({{"deutsch.vdl", "Deutsch"}});
    CountLanguageFiles();
    EXPECT_TRUE(Votes.SingleLanguage);
    EXPECT_EQ(Cfg.DefaultLanguage, "deutsch");

    LanguageFiles({{"ENGLISH.VDL", "English"}});
    CountLanguageFiles();
    EXPECT_FALSE(Votes.SingleLanguage);
}

TEST_F(AliasLanguageTest, ListIsSortedByDisplayNameAndLeavesOutFilesTheDoorCannotLoad) {
    Users({});
    LanguageFiles({{"ENGLISH.VDL", "English"}, {"DEUTSCH.VDL", "Deutsch"}, {"AAA.VDL", "zulu"}});
    std::string broken = LanguageFile("Broken", "x");
    broken[0] = 3; // another version
    WriteFile("BROKEN.VDL", broken);
    WriteFile("SHORT.VDL", "\x02\x05Sh");
    WriteFile("TOOLONGNAME.VDL", LanguageFile("Long", "x"));

    // The box as the caller sees it (the caller goes idle in front of it).
    EXPECT_EQ(ExitCodeOf([] { SelectLanguage(false); }), 0);
    EXPECT_EQ(Languages.LanguageCount, 3);
    EXPECT_NE(Row(12).find("Pick one"), std::string::npos);
    EXPECT_EQ(Row(14).substr(31, 17), " Deutsch         ");
    EXPECT_EQ(Row(15).substr(31, 17), " English         ");
    EXPECT_EQ(Row(16).substr(31, 17), " zulu            ");
    EXPECT_EQ(Row(17).substr(30, 19), std::string(19, ' '));
    EXPECT_EQ(BarRows(), std::vector<int>{14});

    Door.Exiting = false;
    In.LastKeyTime = ClockSeconds();
    Run("\r", [] { SelectLanguage(false); });
    // The first entry is taken: saved, logged with its padded name, and loaded over the
    // default (strings and hot keys).
    EXPECT_EQ(Votes.CurrentUser.Language, "DEUTSCH");
    EXPECT_EQ(test::ReadUsers(UserFile()).at(0).Language, "DEUTSCH");
    EXPECT_NE(Log().find("User selected language: Deutsch        "), std::string::npos);
    EXPECT_EQ(LangString(3), "Deutsch item");
    EXPECT_EQ(LangString(104), "Pick one");
    EXPECT_EQ(HotKeys()[0], 'J');
}

TEST_F(AliasLanguageTest, SortIgnoresCaseAndKeepsEqualNamesInOrder) {
    const std::vector<std::pair<std::string, std::string>> in = {
        {"B.VDL", "beta"}, {"A.VDL", "Alpha"}, {"C.VDL", "BETA"}, {"D.VDL", "alpha"}};
    Languages.LanguageCount = static_cast<std::uint8_t>(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        Languages.LanguageList[i + 1] = {in[i].first, in[i].second};
    SortLanguageList();
    std::vector<std::string> files;
    for (int p = 1; p <= Languages.LanguageCount; ++p)
        files.push_back(Languages.LanguageList[static_cast<std::size_t>(p)].FileName);
    EXPECT_EQ(files, (std::vector<std::string>{"A.VDL", "D.VDL", "B.VDL", "C.VDL"}));
}

TEST_F(AliasLanguageTest, EscapeOnlyForACallerWhoHasALanguage) {
    LanguageFiles({{"ENGLISH.VDL", "English"}, {"DEUTSCH.VDL", "Deutsch"}});

    // No language yet: ESC is ignored, the choice must be made.
    Users({});
    Run(kEsc + "\x18\r", [] { SelectLanguage(false); });
    EXPECT_EQ(Votes.CurrentUser.Language, "ENGLISH");

    // With one, ESC leaves and nothing changes on disk or in the log.
    const std::string users = UserFile();
    const std::string log = Log();
    Run("\x18\x1b", [] { SelectLanguage(false); });
    EXPECT_EQ(Votes.CurrentUser.Language, "ENGLISH");
    EXPECT_EQ(UserFile(), users);
    EXPECT_EQ(Log(), log);
}

TEST_F(AliasLanguageTest, ChoosingTheCurrentLanguageWritesNothing) {
    LanguageFiles({{"ENGLISH.VDL", "English"}, {"DEUTSCH.VDL", "Deutsch"}});
    // Stored in another case: still the same file.
    for (const std::string stored : {"DEUTSCH", "Deutsch"}) {
        SCOPED_TRACE(stored);
        UserRecord anna = MakeUser("Anna Caller", "");
        anna.Language = stored;
        Users({anna});
        const std::string users = UserFile();
        Run("\r", [] { SelectLanguage(false); });
        EXPECT_EQ(UserFile(), users);
        EXPECT_EQ(Log(), "");
    }
}

TEST_F(AliasLanguageTest, OnlyIfNeededAsksOnlyWhenTheLanguageCannotBeLoaded) {
    LanguageFiles({{"ENGLISH.VDL", "English"}, {"DEUTSCH.VDL", "Deutsch"}});
    UserRecord anna = MakeUser("Anna Caller", "");
    anna.Language = "DEUTSCH";
    Users({anna});
    Run("", [] { SelectLanguage(true); });
    EXPECT_EQ(Row(12), std::string(80, ' '));

    // The caller's language file has gone: the caller must choose again (ESC is ignored).
    Votes.CurrentUser.Language = "FRANCAIS";
    Run(kEsc + "\x18\r", [] { SelectLanguage(true); });
    EXPECT_EQ(test::ReadUsers(UserFile()).at(0).Language, "ENGLISH");
}

TEST_F(AliasLanguageTest, AStoredLanguageThatCannotBeLoadedIsForgottenBeforeStartUp) {
    LanguageFiles({{"ENGLISH.VDL", "English"}, {"DEUTSCH.VDL", "Deutsch"}});
    WriteFile("BROKEN.VDL", "\x03");
    struct Case {
        std::string Stored;
        std::string Kept;
    } cases[] = {
        {"DEUTSCH", "DEUTSCH"}, {"deutsch", "deutsch"}, {"FRANCAIS", ""},
        {"BROKEN", ""},         {"../DEUTSCH", ""},     {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        UserRecord other = MakeUser("Otto Other", "");
        other.Language = "FRANCAIS";
        UserRecord anna = MakeUser("Anna Caller", "");
        anna.Language = c.Stored;
        WriteFile(Cfg.FileBaseName + ".USR", UserBytes({other, anna}));
        ForgetUnusableLanguage();
        std::vector<UserRecord> users = test::ReadUsers(UserFile());
        ASSERT_EQ(users.size(), 2u);
        EXPECT_EQ(users[1].Language, c.Kept);
        EXPECT_EQ(users[0].Language, "FRANCAIS") << "only the caller's record is touched";
    }
}

TEST_F(AliasLanguageTest, OneLoadableFileIsTakenWithoutAListAndNoneEndsTheSession) {
    LanguageFiles({{"DEUTSCH.VDL", "Deutsch"}});
    WriteFile("BROKEN.VDL", "\x03");
    Users({});
    Run("", [] { SelectLanguage(false); });
    EXPECT_EQ(Votes.CurrentUser.Language, "DEUTSCH");
    EXPECT_EQ(LangString(3), "Deutsch item");
    EXPECT_EQ(Row(12), std::string(80, ' '));

    std::remove(PathOf("DEUTSCH.VDL").c_str());
    Votes.CurrentUser.Language = "";
    EXPECT_EQ(ExitCodeOf([] { SelectLanguage(false); }), 0);
    EXPECT_NE(Port().Sent.find("No language files exist!  Unable to run ZAV-Vote...\r\n"),
              std::string::npos);
}

TEST_F(AliasLanguageTest, BarWrapsOnlyInAListThatFitsTheBox) {
    struct Case {
        int Files;
        std::string Keys;
        std::string Chosen;
    } cases[] = {
        {3, "\x05\r", "L3"},         // up from the first goes to the last
        {3, "\x18\x18\x18\r", "L1"}, // down from the last goes to the first
        {7, "\x05\r", "L7"},
        {8, "\x05\r", "L1"}, // eight do not fit: the bar stays
        {8, "\x18\x18\x18\x18\x18\x18\x18\x18\r", "L8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Files) + " files");
        Users({});
        for (int i = 1; i <= c.Files; ++i)
            WriteFile("L" + std::to_string(i) + ".VDL",
                      LanguageFile("Language " + std::to_string(i), "x"));
        Run(c.Keys, [] { SelectLanguage(false); });
        EXPECT_EQ(Votes.CurrentUser.Language, c.Chosen);
        for (int i = 1; i <= c.Files; ++i)
            std::remove(PathOf("L" + std::to_string(i) + ".VDL").c_str());
        std::remove(PathOf(Cfg.FileBaseName + ".USR").c_str());
    }
}

TEST_F(AliasLanguageTest, NineLanguagesScrollWithTheBarInsideTheBox) {
    Users({});
    for (int i = 1; i <= 9; ++i)
        WriteFile("L" + std::to_string(i) + ".VDL",
                  LanguageFile("Language " + std::to_string(i), "x"));
    // Each case stops after its keys (the caller goes idle), so the box is looked at as the
    // caller left it.
    struct Case {
        int Downs, Ups, Choice, FirstShown;
    } cases[] = {
        {6, 0, 7, 1}, {7, 0, 8, 2}, {8, 0, 9, 3},  {12, 0, 9, 3}, // no wrap at the end
        {8, 6, 3, 3}, {8, 7, 2, 2}, {8, 10, 1, 1},                // nor at the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Downs) + " down, " + std::to_string(c.Ups) + " up");
        Screen().Reset();
        Door.Exiting = false;
        In.LastKeyTime = ClockSeconds();
        std::string keys;
        for (int i = 0; i < c.Downs; ++i)
            keys += "\x18";
        for (int i = 0; i < c.Ups; ++i)
            keys += "\x05";
        Port().Receive(keys);
        EXPECT_EQ(ExitCodeOf([] { SelectLanguage(false); }), 0);
        EXPECT_EQ(Languages.LanguageChoice, c.Choice);
        EXPECT_EQ(BarRows(), std::vector<int>{14 + c.Choice - c.FirstShown});
        EXPECT_EQ(Row(14).substr(32, 10), "Language " + std::to_string(c.FirstShown));
        EXPECT_EQ(Row(20).substr(32, 10), "Language " + std::to_string(c.FirstShown + 6));
        EXPECT_EQ(Row(21).substr(29, 21), "\xc0" + std::string(19, '\xc4') + "\xd9");
    }
}

TEST_F(AliasLanguageTest, ChooseAliasStoresTheAcceptedName) {
    struct Case {
        std::string Keys;
        std::string Alias;
        int Questions; // how often the door asked to confirm
        bool Refused;
    } cases[] = {
        {"\r\r", "Anna Caller", 1, false},            // blank: the real name
        {"jOHN o'neil\r\r", "John O'neil", 1, false}, // proper case
        {"mary-ann\ry", "Mary-Ann", 1, false},
        {"bob\r" + kEsc + "\b\b\bsue\r\r", "Sue", 2, false},          // No asks again
        {"otto\r \b\b\b\bbob\r\r", "Bob", 1, true},                   // another caller's alias
        {"otto other\r \b\b\b\b\b\b\b\b\b\bbob\r\r", "Bob", 1, true}, // ... or name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        Screen().Reset();
        Port().Sent.clear();
        Users({MakeUser("Otto Other", "Otto"), MakeUser("Anna Caller", "")});
        Run(c.Keys, [] { ChooseAlias(); });
        EXPECT_EQ(Votes.CurrentUser.Alias, c.Alias);
        std::vector<UserRecord> users = test::ReadUsers(UserFile());
        ASSERT_EQ(users.size(), 2u);
        EXPECT_EQ(users[1].Alias, c.Alias);
        EXPECT_EQ(users[0].Alias, "Otto");
        int asked = 0;
        for (auto at = Port().Sent.find("Use "); at != std::string::npos;
             at = Port().Sent.find("Use ", at + 1))
            ++asked;
        EXPECT_EQ(asked, c.Questions);
        EXPECT_EQ(Port().Sent.find("Taken!") != std::string::npos, c.Refused);
    }
}

// After No, the question on row 20 is blanked with the field's length and 41 blanks; a
// language whose question is longer gets it blanked whole (up to the box's inner width).
TEST_F(AliasLanguageTest, ChooseAliasBlanksTheQuestionAfterNo) {
    struct Case {
        const char* Question; // string 91
        std::size_t Blanks;
    } cases[] = {
        {"Use %T?", 3 + 41},
        {"Is \"%T\" the name all the other callers are to see?", 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Question);
        test::SetLanguageStrings({{91, c.Question}});
        Port().Sent.clear();
        Users({MakeUser("Anna Caller", "")});
        Run("bob\r" + kEsc + "\b\b\bsue\r\r", [] { ChooseAlias(); });
        ASSERT_EQ(Votes.CurrentUser.Alias, "Sue");
        const std::string& sent = Port().Sent;
        std::size_t at = sent.find("\x1b[20;5f", sent.find("[   ]")); // after the 1st question
        ASSERT_NE(at, std::string::npos);
        at += 7;
        while (sent.compare(at, 2, "\x1b[") == 0) // colours before the blanks
            at = sent.find('m', at) + 1;
        EXPECT_EQ(sent.find_first_not_of(' ', at) - at, c.Blanks);
    }
}

TEST_F(AliasLanguageTest, ChooseAliasShowsTheRealNameInTheBlankFieldOnTheLocalScreenOnly) {
    Users({});
    // The caller goes idle at the question, so the box is still there to be read.
    Port().Receive("\r");
    EXPECT_EQ(ExitCodeOf([] { ChooseAlias(); }), 0);
    EXPECT_NE(Row(14).find("Welcome new user!"), std::string::npos);
    EXPECT_EQ(Row(18).substr(3, 18), " to know you by?  ");
    EXPECT_EQ(Row(18).substr(21, 11), "Anna Caller");
    EXPECT_NE(Row(20).find("Use Anna Caller?  [Yes]"), std::string::npos);
    // The caller is sent the name only in the question.
    EXPECT_EQ(Port().Sent.find("Anna Caller"), Port().Sent.find("Use Anna Caller?") + 4);
    EXPECT_EQ(Votes.CurrentUser.Alias, "") << "nothing is taken before the answer";
}

} // namespace
} // namespace zv
