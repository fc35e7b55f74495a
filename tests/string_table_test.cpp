#include <gtest/gtest.h>

#include <map>

#include "resources/string_table.h"

namespace qb {
namespace {

// A language module and the stored settings know texts only by number, so a name must keep the
// number it always had; the names at the end of a run of consecutive ids are the likeliest to slip.
TEST(StringTableTest, NamesKeepTheirIds) {
    struct Case {
        uint32_t name, id;
    };
    const Case cases[] = {
        {IDS_COL_URL, 131},           {IDS_CAPTION, 130},           {IDS_APP_NAME, 57344},
        {IDS_TOO_MANY_REDIRECTS, 60108}, {IDS_MENU_NEW, 60226},     {IDS_GRP_OPTIONS, 60247},
        {IDS_ENGLISH_DEFAULT, 60259}, {IDS_ABOUT_TERMS3, 60271},    {IDS_NO_DISPLAY, 60277},
        {IDS_ADDJOB_LIMIT_HINT, 60378}, {IDS_TIP_PASV, 60422},      {IDS_OPT_OPTIONAL_LIST, 60452},
        {IDS_OPT_USEAUTOHANGUP, 60470}, {IDS_OPT_FOLDER, 60479},    {IDS_OPT_MYIE, 60492},
        {IDS_OPT_TEST_FAILED, 60493}, {IDS_CLI_BAD_PICK, 60546},    {IDS_DROP_AND_MORE, 60607},
        {IDS_CLI_REMOVED, 60728},     {IDS_CLI_SUMMARY, 60808},
    };
    for (const Case& c : cases) EXPECT_EQ(c.name, c.id);
}

// A second row with an id already taken is never shown: the lookup returns the first.
TEST(StringTableTest, EveryIdHasOneRowAndAText) {
    size_t count = 0;
    const StringEntry* all = BuiltinStrings(count);
    ASSERT_GT(count, 0u);
    std::map<uint32_t, int> rows;
    for (size_t i = 0; i < count; ++i) {
        ++rows[all[i].id];
        EXPECT_NE(all[i].text[0], '\0') << all[i].id;
    }
    for (const auto& [id, n] : rows) EXPECT_EQ(n, 1) << "id " << id << " has " << n << " rows";
    EXPECT_EQ(LoadString(IDS_COL_STATUS), "Status");
}

}  // namespace
}  // namespace qb
