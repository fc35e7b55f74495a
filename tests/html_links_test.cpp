#include "fixture.h"

#include <random>

#include "engine/html_links.h"

namespace qb::test {
namespace {

using Lists = std::pair<std::vector<std::string>, std::vector<std::string>>;

Lists Import(const std::string& page, const std::string& html) {
    ImportedLinks got = ImportHtmlLinks(page, html);
    return {got.links, got.images};
}

TEST(HtmlLinksTest, ScanAndResolveTable) {
    const std::string page = "http://host/dir/page.html";
    struct Case {
        const char* page;
        std::string html;
        std::vector<std::string> links, images;
    } const cases[] = {
        {"http://host/dir/page.html", R"(<a href="file.zip">)", {"http://host/dir/file.zip"}, {}},
        {"http://host/dir/page.html", R"(<A HREF = "/x/y.zip">)", {"http://host/x/y.zip"}, {}},
        {"http://host/dir/page.html", R"(<a href="ftp://other/z.zip">)", {"ftp://other/z.zip"}, {}},
        {"http://host/dir/page.html", R"(<a href="../up.zip#part?q=1">)", {"http://host/dir/../up.zip#part?q=1"}, {}},
        {"http://host/dir/page.html", R"(<img src="pic.gif"><script SRC="s.js"></script>)", {},
         {"http://host/dir/pic.gif", "http://host/dir/s.js"}},
        // Single quotes and no quotes are values as HTML reads them; another attribute's value
        // is never taken for the link.
        {"http://host/dir/page.html", R"(<a HREF='/top/b.zip' title="t">)", {"http://host/top/b.zip"}, {}},
        {"http://host/dir/page.html", R"(<a href=b.zip title="t"><a href=c.zip><img src = 'it"s.png'>)",
         {"http://host/dir/b.zip", "http://host/dir/c.zip"}, {"http://host/dir/it\"s.png"}},
        {"http://host/dir/page.html", "<a href =\n\t\"sp.zip\"><a href=\" pad.zip \">", {"http://host/dir/sp.zip",
         "http://host/dir/pad.zip"}, {}},
        // A word without "=" is no attribute: running text, or a name that merely holds it.
        {"http://host/dir/page.html", R"(<p>the href of it</p><a title="x" class="src">)", {}, {}},
        // Links within the page and empty ones are nothing to download.
        {"http://host/dir/page.html", R"(<a href="#top"><a href='#'><a href=""><a href=><a href="  ">)", {}, {}},
        // The look-ahead after an "h" eats three characters.
        {"http://host/dir/page.html", R"(hhref="a" hsrc="b")", {}, {"http://host/dir/b"}},
        // Character references in an attribute stand for their characters.
        {"http://host/dir/page.html", R"(<a href="get.php?a=1&amp;b=2&#38;c=&#x33;">)",
         {"http://host/dir/get.php?a=1&b=2&c=3"}, {}},
        // Schemes that are no download, control characters and empty values are not offered.
        {"http://host/dir/page.html", "<a href=\"javascript:go()\"><a href=\"mailto:a@b\"><a href=\"\">"
                                      "<a href=\"a\r\nb.zip\"><a href=\"java&#115;cript:x\"><a href=\"HTTPS://h/s.zip\">",
         {"HTTPS://h/s.zip"}, {}},
        // A page URL without a "/" after the host: base "http://", root empty.
        {"http://host", R"(<a href="file.zip"><a href="/x.zip">)", {"http://file.zip", "/x.zip"}, {}},
        // Without a page URL, relative values are listed as written.
        {"", R"(<a href="rel.zip">)", {"rel.zip"}, {}},
        // Duplicates are listed as often as they occur; an unclosed value ends with the text.
        {"http://h/", R"(href="a" href="a" href="tail)", {"http://h/a", "http://h/a", "http://h/tail"}, {}},
    };
    for (const auto& c : cases) {
        Lists got = Import(c.page, c.html);
        EXPECT_EQ(got.first, c.links) << c.html;
        EXPECT_EQ(got.second, c.images) << c.html;
    }
}

TEST(HtmlLinksTest, LongValueIsCutAndTheRestScannedAsText) {
    std::string html = "href=\"" + std::string(HtmlLinkScanner::kMaxValue, 'a') + "src=\"pic.gif\"";
    HtmlLinkScanner s;
    s.Feed(html);
    s.Finish();
    ASSERT_EQ(s.links().size(), 1u);
    EXPECT_EQ(s.links()[0].size(), HtmlLinkScanner::kMaxValue);
    EXPECT_EQ(s.images(), std::vector<std::string>{"pic.gif"});
}

TEST(HtmlLinksTest, PiecesOfAnySizeGiveTheSameLists) {
    const std::string html = R"(<p>x</p><a HREF="one.zip">1</a><img src="two.png"><a href="three">)";
    HtmlLinkScanner whole;
    whole.Feed(html);
    whole.Finish();
    for (size_t piece = 1; piece <= 7; ++piece) {
        HtmlLinkScanner s;
        for (size_t at = 0; at < html.size(); at += piece) s.Feed(std::string_view(html).substr(at, piece));
        s.Finish();
        EXPECT_EQ(s.links(), whole.links()) << piece;
        EXPECT_EQ(s.images(), whole.images()) << piece;
    }
    EXPECT_EQ(whole.links().size(), 2u);
}

TEST(HtmlLinksTest, RandomInputIsHandled) {
    std::mt19937 gen(15);
    const char alphabet[] = "hrefsrcHREFSRC\"=:/<>&#;x0 \r\n\t\x00\xff";
    for (int round = 0; round < 2000; ++round) {
        std::string html(gen() % 400, '\0');
        for (auto& ch : html)
            ch = (gen() % 4) ? alphabet[gen() % (sizeof alphabet - 1)] : static_cast<char>(gen() % 256);
        ImportedLinks got = ImportHtmlLinks("http://h/d/p.html", html);
        for (const auto* list : {&got.links, &got.images})
            for (const auto& url : *list) {
                EXPECT_FALSE(url.empty());
                EXPECT_EQ(url.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
                EXPECT_LE(url.size(), HtmlLinkScanner::kMaxValue + 16);
            }
    }
}

}  // namespace
}  // namespace qb::test
