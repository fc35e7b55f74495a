/*
 * Exercises the settings layer from three sides: loading a record from the profile store, checking
 * values before they are written, and copying settings into a running job. Loading is forgiving: a
 * missing or mistyped entry becomes its default and an out-of-range number the nearest limit,
 * while the store itself stays as it was. The write path is strict and refuses such input with a
 * reason. Several tests walk the table behind AllSettings() instead of naming keys, so a row added
 * there is covered without new test code.
 */
#include "fixture.h"

#include "engine/settings.h"
#include "engine/settings_write.h"
#include "platform/user_dirs.h"

namespace qb::test {
namespace {

class SettingsTest : public FixtureTest {};

TEST_F(SettingsTest, AnEmptyStoreGivesEveryDefaultAndLoadingWritesNothing) {
    DownloadSettings s;
    LoadDownloadSettings(*store, s);
    EXPECT_EQ(s.PATH, UserDownloadDir());
    EXPECT_EQ(s.PATH.back(), '/');
    EXPECT_EQ(s.THREADNUM, 30u);
    EXPECT_EQ(s.THREADNUMFTP, 5u);
    EXPECT_EQ(s.HTTPFILEPASS, "tulipmaw");
    // Only the presence of an '@' is required here, so the test does not depend on the exact
    // default text.
    EXPECT_NE(s.FTPFILEPASS.find('@'), std::string::npos);
    EXPECT_EQ(s.AGENT, "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)");
    EXPECT_EQ(s.PASV, 1u);
    EXPECT_EQ(s.HTTPPARTSIZE, 2u);
    EXPECT_EQ(s.HTTPNO, 1u);
    EXPECT_EQ(s.TOTALREAD, 3u);
    EXPECT_EQ(s.UPDATESIZE, 20u);
    EXPECT_EQ(s.DOWNLOADTIME, "2000-1-1-0-0-0");
    EXPECT_EQ(s.MYCLIPFILE, "ZIP EXE BIN GZ Z TAR ARJ LZH MP3");
    EXPECT_EQ(s.SAMEFILE, 2u);
    EXPECT_EQ(s.READOUT, 60000u);
    EXPECT_EQ(s.BACKCOLOR, 0x00FFFFFFu);
    EXPECT_EQ(s.FRONTCOLOR, 0x000000FFu);
    EXPECT_EQ(s.WRITECOLOR, 0x00FF0000u);
    EXPECT_EQ(s.MAXRATE, 10u);
    // This has to run before the save below, because saving creates keys and would hide a write
    // made by loading.
    for (const auto& d : AllSettings()) EXPECT_FALSE(store->HasKey(kMainSection, d.Key())) << d.key;
    // Saving the defaults and loading them again changes nothing.
    SaveDownloadSettings(*store, s);
    DownloadSettings again;
    LoadDownloadSettings(*store, again);
    for (const auto& d : AllSettings()) {
        // Rows outside the record have no field to compare, so they are skipped before a member
        // pointer is used.
        if (!d.inRecord) continue;
        // A row with a null intField keeps its value in strField; the key is streamed so that a
        // failure names the row.
        if (d.intField) EXPECT_EQ(s.*d.intField, again.*d.intField) << d.key;
        else EXPECT_EQ(s.*d.strField, again.*d.strField) << d.key;
    }
}

TEST_F(SettingsTest, StoredValuesAreTakenAsTheyAreAndMistypedOnesAsTheDefault) {
    store->WriteProfileInt(kMainSection, main_key::DELETE, 5);           // a switch of 5 is on
    store->WriteProfileString(kMainSection, main_key::TOTALREAD, "7");   // a string where a number belongs
    store->WriteProfileInt(kMainSection, main_key::AGENT, 12);           // a number where a string belongs
    store->WriteProfileString(kMainSection, main_key::HTTPPASS, "stored");
    DownloadSettings s;
    LoadDownloadSettings(*store, s);
    EXPECT_EQ(s.DELETE, 5u);
    EXPECT_EQ(s.TOTALREAD, 3u);
    EXPECT_EQ(s.AGENT, "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)");
    EXPECT_EQ(s.HTTPPASS, "stored");
    // Writing the record writes switches as 0 or 1.
    SaveDownloadSettings(*store, s);
    // The fallback is 0, so a result of 1 can only come from the stored entry: the loaded 5 was
    // normalised on its way out.
    EXPECT_EQ(store->GetProfileInt(kMainSection, main_key::DELETE, 0), 1u);
}

TEST_F(SettingsTest, StoredNumbersOutsideTheirRangeAreTakenAtTheNearestLimit) {
    struct Case { const char* key; uint32_t stored; uint32_t loaded; };
    // The limits themselves are included as well as values beyond them. 2147483649 is 2^31 + 1,
    // which would turn negative in a signed 32-bit integer and be clamped to the low end; it must
    // load as 10000. The lower-case "threadnum" must reach the same row as "THREADNUM".
    const Case cases[] = {
        {"threadnum", 0, 1},             {"THREADNUM", 4294967295u, 1000}, {"THREADNUM", 1000, 1000},
        {"TOTALREAD", 0, 1},             {"TOTALREAD", 2147483649u, 10000}, {"TOTALREAD", 10000, 10000},
        {"UPDATESIZE", 9, 10},           {"UPDATESIZE", 101, 100},          {"HTTPPARTSIZE", 1, 2},
        {"READOUT", 0, 1},               {"CONNECTOUT", 4294967295u, 4294967295u},
        {"RETRY", 0, 0},                 {"DIALWAIT", 4, 5},                {"HTTPPORT", 0, 1},
        {"MAXRATE", 0, 0},               {"DELETE", 5, 5},  // no range: as stored
    };
    for (const auto& c : cases) {
        store->WriteProfileInt(kMainSection, ProfileKey(c.key), c.stored);
        // A fresh record for each case keeps a value loaded earlier from passing for this one.
        DownloadSettings s;
        LoadDownloadSettings(*store, s);
        EXPECT_EQ(s.*FindSetting(c.key)->intField, c.loaded) << c.key << " " << c.stored;
        // The store keeps what it holds; only the record is in range.
        EXPECT_EQ(store->GetProfileInt(kMainSection, ProfileKey(c.key), 7), c.stored) << c.key;
    }
}

TEST(TimeString, SixNumbersJoinedByDashes) {
    TimeFields f{};
    EXPECT_TRUE(ParseTimeString("2000-1-1-0-0-0", f));
    EXPECT_EQ(f.year, 2000);
    EXPECT_TRUE(ParseTimeString("2026-12-18-23-59-59", f));
    EXPECT_EQ(f.minute, 59);
    // The rejected strings are empty, too short, not numeric, out of range in the month (13), and
    // ended by a letter in the last field.
    for (const char* bad : {"", "2000-1-1", "soon", "2000-13-1-0-0-0", "2000-1-1-0-0-x"}) EXPECT_FALSE(ParseTimeString(bad, f)) << bad;
}

TEST(SettingsTable, EveryKeyIsDeclaredOnce) {
    const auto& all = AllSettings();
    // Each pair is compared once, ignoring case, because lookup ignores case too: two keys
    // differing only in case would make one row unreachable.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) EXPECT_STRCASENE(all[i].key, all[j].key);
    EXPECT_NE(FindSetting("col12"), nullptr);
    EXPECT_NE(FindSetting("EXEPATH"), nullptr);
    EXPECT_EQ(FindSetting("NOPE"), nullptr);
}

// Every numbered row's range, from the table itself: its ends are taken, one past them refused,
// by the write path every front end uses.
TEST_F(SettingsTest, EveryWriteIsRangeCheckedByItsRow) {
    int ranged = 0;
    for (const SettingDef& d : AllSettings()) {
        if (!IsIntegerType(d.type) || !d.HasRange()) continue;
        ++ranged;
        SettingValue v;
        EXPECT_EQ(ParseSettingValue(d.key, std::to_string(d.lowest), v), SettingRefusal::None) << d.key;
        EXPECT_EQ(v.number, d.lowest) << d.key;
        EXPECT_EQ(ParseSettingValue(d.key, std::to_string(d.highest), v), SettingRefusal::None) << d.key;
        // With a lowest of 0, subtracting 1 would wrap to 4294967295 and no longer test the value
        // just below the range.
        if (d.lowest > 0) {
            EXPECT_EQ(ParseSettingValue(d.key, std::to_string(d.lowest - 1), v), SettingRefusal::OutOfRange) << d.key;
        }
        // A highest of 4294967295 has no 32-bit value above it, so there is nothing to refuse by
        // range.
        if (d.highest < ~0u) {
            EXPECT_EQ(ParseSettingValue(d.key, std::to_string(d.highest + 1ull), v), SettingRefusal::OutOfRange) << d.key;
            // Builds the value directly, without parsing text, so the range check is shown to hold
            // for callers that already have a number.
            SettingValue typed{&d, d.highest + 1, {}};
            EXPECT_EQ(CheckSettingValue(typed), SettingRefusal::OutOfRange) << d.key;
        }
    }
    // Keeps the loop from passing without testing anything, should the table lose its ranges.
    EXPECT_GT(ranged, 10);
    struct Case { const char* key; const char* text; SettingRefusal why; uint32_t number; const char* stored; };
    // In an accepted row, number is always compared but stored only when it is not empty.
    // 4294967296 is 2^32, one more than 32 bits hold, so it is refused as not a number, not as out
    // of range. The -20 is accepted and carried as its unsigned equivalent, 4294967276.
    const Case cases[] = {
        {"NOSUCHKEY", "1", SettingRefusal::UnknownKey, 0, ""},
        {"threadnum", "12", SettingRefusal::None, 12, ""},
        {"THREADNUM", "12x", SettingRefusal::NotANumber, 0, ""},
        {"THREADNUM", "0x10", SettingRefusal::NotANumber, 0, ""},  // hex is for colours
        {"THREADNUM", "", SettingRefusal::NotANumber, 0, ""},
        {"CONNECTOUT", "4294967296", SettingRefusal::NotANumber, 0, ""},
        {"BACKCOLOR", "0x00FF00FF", SettingRefusal::None, 0x00FF00FF, ""},
        {"BACKCOLOR", "blue", SettingRefusal::NotAColour, 0, ""},
        {"DELETE", "5", SettingRefusal::None, 1, ""},              // a switch is written 0 or 1
        {"WINDOWX", "-20", SettingRefusal::None, static_cast<uint32_t>(-20), ""},
        {"DOWNLOADTIME", "2030-2-3-4-5-6", SettingRefusal::None, 0, "2030-2-3-4-5-6"},
        {"DOWNLOADTIME", "tomorrow", SettingRefusal::NotATime, 0, ""},
        {"AGENT", "a\r\nX-Injected: 1", SettingRefusal::LineFeed, 0, ""},
        {"PATH", "/tmp/a\nb", SettingRefusal::LineFeed, 0, ""},
        {"SURFIX", "ZIP\nHTML", SettingRefusal::None, 0, "ZIP\nHTML\n"},  // each entry ends its line
    };
    for (const auto& c : cases) {
        SettingValue v;
        EXPECT_EQ(ParseSettingValue(c.key, c.text, v), c.why) << c.key << "=" << c.text;
        // After a refusal only the reason is checked; the contents of v are not relied on.
        if (c.why != SettingRefusal::None) continue;
        EXPECT_EQ(v.number, c.number) << c.key;
        if (*c.stored) {
            EXPECT_EQ(v.text, c.stored) << c.key;
        }
    }
}

TEST_F(SettingsTest, TheLiveColumnSaysWhatARunningJobTakes) {
    DownloadSettings from, to;
    from.LIMITRATE = 77;
    from.RETRY = 9;
    from.HTTPADDRESS = "proxy.example";
    from.ADAPTIVE = 0;
    from.THREADNUM = 4;
    // Both sides get different values for the settings that must not be copied, so an unwanted
    // copy would show.
    to.ADAPTIVE = 1;
    to.THREADNUM = 30;
    // The destination comes first; swapping the arguments would overwrite the new settings with
    // the old ones.
    CopyLiveSettings(to, from);
    EXPECT_EQ(to.LIMITRATE, 77u);
    EXPECT_EQ(to.RETRY, 9u);
    EXPECT_EQ(to.HTTPADDRESS, "proxy.example");
    // How a run splits and how many connections a new job gets stay as the run began.
    EXPECT_EQ(to.ADAPTIVE, 1u);
    EXPECT_EQ(to.THREADNUM, 30u);
}

}  // namespace
}  // namespace qb::test
