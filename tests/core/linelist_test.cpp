/*
 * Checks how LineList reads an INI-like document into named sections of entries, how its lookups
 * match names, and how LanguageProcedure retitles the sign-in and main window models through
 * SharedState. render flattens a parse into one string, so each table row states its whole
 * expected reading.
 */
#include "core/languageprocedure.h"
#include "core/linelist.h"
#include "core/mainwindowmodel.h"
#include "core/sharedstate.h"
#include "core/signinwindowmodel.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Renders a parsed document compactly: "[area] key=value | key=value".
QString render(const LineList& list) {
    QStringList out;
    for (const auto& s : list.sections()) {
        QStringList entries;
        // An entry without "=" shows in parentheses with its whole trimmed line as key; sections
        // are joined with " ; ", so "[A] x=1 ; [A] y=2" means two sections.
        for (const auto& e : s.entries)
            entries << (e.named ? e.key + "=" + e.value : "(" + e.key + ")");
        out << "[" + s.name + "] " + entries.join(" | ");
    }
    return out.join(" ; ");
}

} // namespace

// The rows show that entries before the first section are dropped, ";" marks a comment only as the
// first non-blank character, CR, LF and CR LF all end lines, and only the first "=" splits key
// from value.
TEST(LineList, DocumentsParseByTheIniRules) {
    const struct {
        const char* name;
        const char* document;
        const char* parsed;
    } cases[] = {
        {"entries before any section are ignored", "a=1\nb=2\n[东]\nc=3", "[东] c=3"},
        {"blanks in brackets and around =", "[  华 东  ]\n  my line  =  x,y  \n",
         "[华 东] my line=x,y"},
        {"duplicate sections both kept", "[A]\nx=1\n[A]\ny=2", "[A] x=1 ; [A] y=2"},
        {"comment lines skipped", "[A]\n;x=1\n  ; y=2\nz=3", "[A] z=3"},
        {"a line without = names no line", "[A]\njunk\nz=3", "[A] (junk) | z=3"},
        {"CR LF endings", "[A]\r\nx=1\r\ny=2\r\n", "[A] x=1 | y=2"},
        {"CR endings", "[A]\rx=1\ry=2", "[A] x=1 | y=2"},
        {"mixed endings and blank lines", "[A]\n\r\n\rx=1\n\n[B]\r\ny=2", "[A] x=1 ; [B] y=2"},
        {"a value ending in a comma keeps it", "[A]\nx=a,b,c,1|2,", "[A] x=a,b,c,1|2,"},
        {"only the first = splits", "[A]\nx=a=b", "[A] x=a=b"},
        {"not INI at all", "error", ""},
        {"empty", "", ""},
        {"tabs trimmed", "\t[A]\t\n\tx\t=\t1\t", "[A] x=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render(LineList::parse(QString::fromUtf8(c.document))),
                  QString::fromUtf8(c.parsed))
            << c.name;
}

TEST(LineList, LookupsIgnoreCaseAndFindTheFirstOfDuplicates) {
    const auto list = LineList::parse("[Asia]\nTokyo=1\nnoequals\n[ASIA]\nOsaka=2\n");
    // Section names keep their case and duplicates; lookups match without case but stop at the
    // first matching section, so "Osaka", found only in the second "ASIA", reads as empty, like a
    // missing section.
    EXPECT_EQ(list.sectionNames(), (QStringList{"Asia", "ASIA"}));
    // keys lists named entries only; "noequals" belongs to the section but is not among its keys.
    EXPECT_EQ(list.keys("asia"), QStringList{"Tokyo"});
    EXPECT_EQ(list.value("asia", "TOKYO"), "1");
    EXPECT_EQ(list.value("ASIA", "Osaka"), "");
    EXPECT_EQ(list.value("Europe", "x"), "");
}

TEST(LanguageProcedure, SwitchingRetitlesBothWindows) {
    SharedState state;
    SignInWindowModel signin;
    MainWindowModel main;
    // Each langChange or langDblClick rewrites captions in both models and the langtype in the
    // shared state.
    LanguageProcedure language(state, signin, main);

    // Nothing applied yet: created captions and langtype 0.
    EXPECT_EQ(state.langtype, 0);
    EXPECT_EQ(signin.captions["btn_login"], QStringLiteral("登  陆"));
    EXPECT_EQ(main.captions["protocollabel"], QStringLiteral("协议：PPTP"));

    // The selector index maps to langtype as 0 to 1, 1 to 2 and 2 to 3; langtype 0 before any
    // change means nothing has been applied yet.
    signin.lang.index = 1;
    language.langChange();
    EXPECT_EQ(state.langtype, 2);
    EXPECT_EQ(signin.captions["window"], "Qorvane Game Client v7.3");
    EXPECT_EQ(signin.captions["btn_login"], "Login");
    EXPECT_EQ(signin.Label3.text, "Welcome to use Qorvane Game Client v7.3");
    EXPECT_EQ(main.captions["window"], "Qorvane Game Client v7.3");
    EXPECT_EQ(main.captions["N18"], "Connect");
    EXPECT_EQ(main.statuslabel.text, "Disconnected");
    EXPECT_EQ(main.protocollabel.text, "Protocol: Mode one");
    EXPECT_EQ(main.settings.stoplocalcheck.caption,
              "Automatically disable local networks when disconnected");

    signin.lang.index = 2;
    language.langChange();
    EXPECT_EQ(state.langtype, 3);
    EXPECT_EQ(signin.captions["window"], QStringLiteral("Qorvane遊戲多線器 v7.3"));
    EXPECT_EQ(signin.Label3.text, QStringLiteral("Qorvane遊戲多線器 v7.3"));
    EXPECT_EQ(main.captions["N18"], QStringLiteral("啟動連接"));
    EXPECT_EQ(main.statuslabel.text, QStringLiteral("未連接"));

    // Double-click from traditional goes to simplified, not to English.
    language.langDblClick();
    EXPECT_EQ(signin.lang.index, 0);
    EXPECT_EQ(state.langtype, 1);
    // The captions applied for this language differ from those the models were created with, so
    // applying a language does not simply restore the created texts.
    EXPECT_EQ(signin.captions["btn_login"], QStringLiteral("登  录"));
    EXPECT_EQ(signin.Label3.text, QStringLiteral("欢迎使用Qorvane游戏多线器 v7.3"));
    EXPECT_EQ(main.protocollabel.text, QStringLiteral("模式: 模式一"));
    language.langDblClick();
    EXPECT_EQ(signin.lang.index, 1);
    EXPECT_EQ(state.langtype, 2);

    // No selection: nothing happens.
    signin.lang.index = -1;
    // An index of -1 leaves langtype and every caption as they were.
    language.langChange();
    EXPECT_EQ(state.langtype, 2);
}
