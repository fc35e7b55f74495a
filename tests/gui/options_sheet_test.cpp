#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <sstream>

#include "gui_fixture.h"
#include "options/color_combo_box.h"
#include "options/options_sheet.h"

namespace qb::test {
namespace {

// A dial-up library that answers from a list and records what it was asked to do.
class FakeDialUp : public DialUp {
public:
    bool Available() override { return true; }
    std::vector<std::string> Entries() override { return entries; }
    int Dial(const std::string& entry, const std::string&, const std::string&, std::string& handle,
             std::string& error) override {
        dialled.push_back(entry);
        if (!connects) {
            error = "Error 678: no answer";
            return 678;
        }
        handle = "/connection/1";
        up = true;
        return 0;
    }
    int HangUp(const std::string&) override {
        ++hangUps;
        up = false;
        return 0;
    }
    // A dialled line is made at once and gone once hung up.
    int ConnectStatus(const std::string&, uint32_t& state, int& error, std::string&) override {
        if (!up) return kDialInvalidHandle;
        state = DialConnected;
        error = 0;
        return 0;
    }
    std::vector<std::string> entries{"Zeta", "Alpha"};
    std::vector<std::string> dialled;
    bool connects = true, up = false;
    int hangUps = 0;
};

// One control changed through its widget: a text typed, a box or radio button clicked (value
// empty), an index chosen ("#n"), or a "..." button pressed whose chooser answers `value`.
struct Change {
    const char* id;
    const char* value;
    const char* key;
    const char* stored;
};

class OptionsSheetTest : public GuiTest {
protected:
    void SetUp() override { Start(); }
    std::unique_ptr<OptionsSheet> Open(int page) {
        auto s = std::make_unique<OptionsSheet>(*core, *store, *prompt);
        EXPECT_TRUE(s->sheet().SetActivePage(page));
        return s;
    }
    template <class T = QWidget> static T* Control(OptionsPage* page, const char* id) {
        T* w = page->findChild<T*>(id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static void Type(OptionsPage* page, const char* id, const QString& text) {
        QLineEdit* box = Control<QLineEdit>(page, id);
        box->clear();
        QTest::keyClicks(box, text);
    }
    void Apply(OptionsPage* page, const Change& c) {
        QWidget* w = Control(page, c.id);
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            QString answer = c.value;
            page->chooseFile = [answer](const QString&, QString& path) { path = answer; return true; };
            page->chooseFolder = [answer](QString& folder) { folder = answer; return true; };
            button->click();
        } else if (auto* box = qobject_cast<QAbstractButton*>(w)) {
            box->click();
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            if (c.value[0] == '#') {
                int i = QString(c.value + 1).toInt();
                list->setCurrentIndex(i);
                emit list->activated(i);
            } else {
                list->setCurrentText(c.value);
            }
        } else {
            Type(page, c.id, c.value);
        }
    }
    std::string Stored(const char* key) {
        const SettingDef* d = FindSetting(key);
        return IsIntegerType(d->type) ? std::to_string(store->GetProfileInt(kMainSection, d->Key(), 12345))
                                      : store->GetProfileString(kMainSection, d->Key(), "(missing)");
    }
    // Presses OK as the user does; true when the sheet closed and saved.
    static bool PressOk(OptionsSheet& s) {
        s.sheet().okButton()->click();
        return s.sheet().result() == QDialog::Accepted && s.Save();
    }
    std::string StoreBytes() {
        std::string all;
        for (const char* f : {"/profile.db", "/profile.db-wal"}) {
            std::ifstream in(store->dir() + f, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            all += ss.str();
        }
        return all;
    }
};

TEST_F(OptionsSheetTest, EveryPageWritesEveryControlBack) {
    auto dial = std::make_unique<FakeDialUp>();
    core->SetDialUp(std::move(dial));
    const std::vector<std::vector<Change>> pages = {
        {{"1061", "16", "HTTPPARTSIZE", "16"}, {"1041", "", "HTTPPART", "0"}, {"1001", "64", "THREADSIZE", "64"},
         {"1003", "8", "THREADNUM", "8"}, {"1069", "", "FILETIME", "1"}, {"1007", "", "HTTPUSEAUTH", "1"},
         {"1021", "joe", "HTTPFILEUSER", "joe"}, {"1053", "pw-http", "HTTPFILEPASS", "pw-http"},
         {"1026", "Quillaby", "AGENT", "Quillaby"}, {"1062", "20", "FTPPARTSIZE", "20"},
         {"1063", "", "FTPPART", "0"}, {"1018", "32", "THREADSIZEFTP", "32"}, {"1020", "4", "THREADNUMFTP", "4"},
         {"1022", "", "USELIST", "1"}, {"1019", "", "PASV", "0"}, {"1004", "ann", "FTPFILEUSER", "ann"},
         {"1017", "pw-ftp", "FTPFILEPASS", "pw-ftp"}},
        {{"1007", "", "PROXY", "1"}, {"1000", "proxy.example", "HTTPADDRESS", "proxy.example"},
         {"1001", "3128", "HTTPPORT", "3128"}, {"1026", "#0", "HTTPNO", "0"}, {"1017", "pu", "HTTPUSER", "pu"},
         {"1018", "pw-hproxy", "HTTPPASS", "pw-hproxy"}, {"1019", "", "HTTPAUTH", "0"},
         {"1003", "ftpproxy", "FTPADDRESS", "ftpproxy"}, {"1004", "2121", "FTPPORT", "2121"},
         {"1037", "#0", "FTPNO", "0"}, {"1020", "fu", "FTPUSER", "fu"}, {"1021", "pw-fproxy", "FTPPASS", "pw-fproxy"},
         {"1022", "", "FTPAUTH", "0"}},
        {{"1000", "1000", "CONNECTOUT", "1000"}, {"1001", "2000", "READOUT", "2000"},
         {"1003", "3000", "WRITEOUT", "3000"}, {"1004", "4000", "ACCEPTOUT", "4000"}},
        {{"1069", "", "TIMEDOWNLOAD", "1"}, {"1004", "2030-1-2-3-4-5", "DOWNLOADTIME", "2030-1-2-3-4-5"},
         {"1071", "", "AUTOSHUTDOWN", "1"}, {"1000", "7", "TOTALREAD", "7"}, {"1017", "9", "RETRY", "9"},
         {"1001", "64", "STACKSIZE", "64"}, {"1003", "50", "UPDATESIZE", "50"}, {"1007", "", "DELETE", "1"},
         {"1022", "", "AUTODOWN", "1"}, {"1070", "", "DISPLAYNEW", "1"}, {"1041", "", "AUTODROP", "1"},
         {"1019", "", "NOASK", "1"}, {"1063", "", "ONLYADD", "1"}, {"1079", "", "LOG", "1"}, {"1085", "", "HTML", "1"},
         {"1091", "", "ADAPTIVE", "0"}},
        {{"1000", "50", "MAXRATE", "50"}, {"1026", "#0", "BACKCOLOR", "0"},
         {"1037", "#11", "FRONTCOLOR", "65280"},
         {"1064", "#12", "WRITECOLOR", "65535"}},
        {{"1026", "#1", "DIAL", "Zeta"}, {"1000", "du", "DIALUSER", "du"}, {"1001", "pw-dial", "DIALPASSWORD", "pw-dial"},
         {"1003", "3", "DIALNUM", "3"}, {"1004", "10", "DIALWAIT", "10"}, {"1019", "", "DIALAUTOHANGUP", "0"},
         {"1007", "", "DIALTIMEHANGUP", "0"}, {"1017", "2031-1-1-0-0-0", "DIALTIME", "2031-1-1-0-0-0"},
         {"1022", "", "USEAUTODIAL", "1"}, {"1041", "", "USEAUTOHANGUP", "1"}},
        {{"1080", "/srv/downloads", "PATH", "/srv/downloads"}, {"1088", "", "SAMEFILE", "0"}},
        {{"1007", "", "RUNVIRUS", "1"}, {"1033", "/usr/bin/clamscan", "VIRUS", "/usr/bin/clamscan"},
         {"1001", "--quiet", "VIRUS1", "--quiet"}},
        {{"1007", "", "USESOUND", "1"}, {"1033", "/snd/1.wav", "SOUND1", "/snd/1.wav"},
         {"1044", "/snd/2.wav", "SOUND2", "/snd/2.wav"}, {"1046", "/snd/3.wav", "SOUND3", "/snd/3.wav"},
         {"1080", "/snd/4.wav", "SOUND4", "/snd/4.wav"}, {"1081", "/snd/5.wav", "SOUND5", "/snd/5.wav"},
         {"1082", "/snd/6.wav", "SOUND6", "/snd/6.wav"}},
        {{"1007", "", "MYCLIP", "0"}, {"1000", "ZIP ISO", "MYCLIPFILE", "ZIP ISO"}, {"1019", "", "MYIE", "0"},
         {"1003", "MP3", "MYIEFILE", "MP3"}},
    };
    ASSERT_EQ(pages.size(), static_cast<size_t>(OptionsSheet::kPageCount));
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        auto sheet = Open(static_cast<int>(p));
        for (const Change& c : pages[p]) Apply(sheet->page(static_cast<int>(p)), c);
        ASSERT_TRUE(PressOk(*sheet)) << prompt->lastMessage;
        for (const Change& c : pages[p]) EXPECT_EQ(Stored(c.key), c.stored) << c.key;
    }
    // The record follows the store at once; what the next start reads is the same.
    EXPECT_EQ(core->settings().TOTALREAD, 7u);
    EXPECT_EQ(core->settings().DOWNLOADTIME, "2030-1-2-3-4-5");
    DownloadSettings reread;
    LoadDownloadSettings(*store, reread);
    EXPECT_EQ(reread.HTTPPASS, "pw-hproxy");
    EXPECT_EQ(reread.DIALTIME, "2031-1-1-0-0-0");
    // Passwords typed into the sheet are in neither the store nor its log in clear.
    const std::string bytes = StoreBytes();
    for (const char* pw : {"pw-http", "pw-ftp", "pw-hproxy", "pw-fproxy", "pw-dial"})
        EXPECT_EQ(bytes.find(pw), std::string::npos) << pw;
}

TEST_F(OptionsSheetTest, RangeAndNumberMessagesKeepTheSheetOnThePage) {
    struct Case { int page; const char* id; const char* text; const char* message; };
    const Case cases[] = {
        {3, "1003", "101", "Please enter an integer between 10 and 100."},
        {3, "1003", "1x", "Please enter a positive integer."},
        {0, "1003", "0", "Please enter an integer between 1 and 1000."},
        {1, "1004", "65536", "Please enter an integer between 1 and 65535."},
        {4, "1000", "4294967296", "Please enter a positive integer."},
        {5, "1004", "4", "Please enter an integer between 5 and 60000."},
        {2, "1000", "", "Please enter a positive integer."},
    };
    store->WriteProfileInt(kMainSection, main_key::PROXY, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "=" + c.text);
        auto sheet = Open(c.page);
        Type(sheet->page(c.page), c.id, c.text);
        prompt->lastMessage.clear();
        EXPECT_FALSE(sheet->sheet().SetActivePage(c.page == 0 ? 1 : 0));
        EXPECT_EQ(prompt->lastMessage, c.message);
        EXPECT_EQ(sheet->sheet().activeIndex(), c.page);
        EXPECT_EQ(sheet->sheet().tabs()->currentIndex(), c.page);
        prompt->lastMessage.clear();
        sheet->sheet().okButton()->click();
        EXPECT_EQ(prompt->lastMessage, c.message);
        EXPECT_NE(sheet->sheet().result(), QDialog::Accepted);
    }
    // Nothing was written by any of them.
    EXPECT_FALSE(store->HasKey(kMainSection, main_key::UPDATESIZE));
    EXPECT_FALSE(store->HasKey(kMainSection, main_key::THREADNUM));
}

TEST_F(OptionsSheetTest, OkUntouchedWritesTheLoadedValuesButThePieceSizes) {
    store->WriteProfileInt(kMainSection, main_key::THREADSIZE, 64);
    store->WriteProfileInt(kMainSection, main_key::THREADSIZEFTP, 32);
    store->WriteProfileInt(kMainSection, main_key::HTTPUSEAUTH, 1);
    store->WriteProfileInt(kMainSection, main_key::BACKCOLOR, 0x123456);  // no colour of the list; page never opened
    store->WriteProfileString(kMainSection, main_key::HTTPPASS, "clear-secret");  // as earlier versions stored it
    core->LoadSettings();
    const DownloadSettings before = core->settings();
    auto sheet = Open(0);
    EXPECT_TRUE(Control<QCheckBox>(sheet->page(0), "1007")->isChecked());
    ASSERT_TRUE(PressOk(*sheet));
    EXPECT_EQ(Stored("THREADSIZE"), "0");
    EXPECT_EQ(Stored("THREADSIZEFTP"), "0");
    EXPECT_EQ(Stored("HTTPUSEAUTH"), "1");
    EXPECT_EQ(Stored("BACKCOLOR"), std::to_string(0x123456));
    EXPECT_EQ(Stored("HTTPPASS"), "clear-secret");
    EXPECT_EQ(StoreBytes().find("clear-secret"), std::string::npos);
    for (const SettingDef& d : AllSettings()) {
        if (!d.inRecord || d.key == std::string("THREADSIZE") || d.key == std::string("THREADSIZEFTP")) continue;
        if (d.intField) EXPECT_EQ(core->settings().*d.intField, before.*d.intField) << d.key;
        else EXPECT_EQ(core->settings().*d.strField, before.*d.strField) << d.key;
        EXPECT_TRUE(store->HasKey(kMainSection, d.Key())) << d.key;
    }
}

TEST_F(OptionsSheetTest, StoredOutOfRangeNumberIsReportedWhenThePageOpens) {
    store->WriteProfileInt(kMainSection, main_key::HTTPPORT, 0);
    auto sheet = Open(0);
    prompt->lastMessage.clear();
    EXPECT_TRUE(sheet->sheet().SetActivePage(1));
    EXPECT_EQ(prompt->lastMessage, "Please enter an integer between 1 and 65535.");
    EXPECT_EQ(Control<QLineEdit>(sheet->page(1), "1001")->text(), "0");
    EXPECT_FALSE(sheet->sheet().SetActivePage(2));
}

TEST_F(OptionsSheetTest, SplittingAndProxyEnableRules) {
    auto sheet = Open(0);
    OptionsPage* file = sheet->page(0);
    auto* split = Control<QCheckBox>(file, "1041");
    EXPECT_FALSE(Control(file, "1001")->isEnabled());
    EXPECT_TRUE(Control(file, "1061")->isEnabled());
    split->click();
    EXPECT_TRUE(Control(file, "1001")->isEnabled());
    EXPECT_FALSE(Control(file, "1061")->isEnabled());
    Type(file, "1001", "77");
    split->click();
    EXPECT_EQ(Control<QLineEdit>(file, "1001")->text(), "0");

    ASSERT_TRUE(sheet->sheet().SetActivePage(1));
    OptionsPage* px = sheet->page(1);
    const char* all[] = {"1000", "1001", "1026", "1019", "1017", "1018", "1003", "1004", "1037", "1022", "1020", "1021"};
    for (const char* id : all) EXPECT_FALSE(Control(px, id)->isEnabled()) << id;
    EXPECT_TRUE(Control(px, "1007")->isEnabled());
    Control<QCheckBox>(px, "1007")->click();
    for (const char* id : all) EXPECT_TRUE(Control(px, id)->isEnabled()) << id;
    Control<QCheckBox>(px, "1019")->click();  // HTTP authority off
    for (const char* id : {"1017", "1018", "1010", "1023"}) EXPECT_FALSE(Control(px, id)->isEnabled()) << id;
    for (const char* id : {"1020", "1021", "1024", "1039"}) EXPECT_TRUE(Control(px, id)->isEnabled()) << id;
    EXPECT_EQ(Control<QLineEdit>(px, "1018")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QLineEdit>(px, "1021")->echoMode(), QLineEdit::Password);
}

TEST_F(OptionsSheetTest, ProxyPageSaysWhenTheEnvironmentsProxyIsInUse) {
    ::setenv("https_proxy", "http://u:secret@127.0.0.1:3128", 1);
    auto sheet = Open(0);
    ASSERT_TRUE(sheet->sheet().SetActivePage(1));
    OptionsPage* px = sheet->page(1);
    auto* note = Control<QLabel>(px, "1042");
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), "The environment's proxy is in use: https_proxy=http://u:***@127.0.0.1:3128");
    Control<QCheckBox>(px, "1041")->click();  // ENVPROXY off
    EXPECT_TRUE(note->isHidden());
    Control<QCheckBox>(px, "1041")->click();
    Control<QCheckBox>(px, "1007")->click();  // a proxy of the profile's own
    EXPECT_TRUE(note->isHidden());
    EXPECT_FALSE(Control(px, "1041")->isEnabled());
    ::unsetenv("https_proxy");
}

TEST_F(OptionsSheetTest, CancelChangesNothing) {
    auto dump = [this] {
        std::string all;
        for (const SettingDef& d : AllSettings()) all += d.key + std::string("=") + Stored(d.key) + "\n";
        return all;
    };
    const std::string before = dump();
    const uint32_t threads = core->settings().THREADNUM;
    auto sheet = Open(0);
    Type(sheet->page(0), "1003", "9");
    sheet->sheet().SetActivePage(3);
    Type(sheet->page(3), "1000", "9");
    Control<QCheckBox>(sheet->page(3), "1007")->click();
    sheet->sheet().SetActivePage(6);
    sheet->page(6)->chooseFolder = [](QString& f) { f = "/elsewhere"; return true; };
    Control<QPushButton>(sheet->page(6), "1080")->click();
    sheet->sheet().cancelButton()->click();
    EXPECT_EQ(sheet->sheet().result(), QDialog::Rejected);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(core->settings().THREADNUM, threads);
}

TEST_F(OptionsSheetTest, ColourListDrawsSwatchesAndTakesUnknownColoursAsBlack) {
    CColorComboBox list;
    list.SetColour(0x000000FF);  // red
    list.Fill();
    EXPECT_EQ(list.count(), 16);
    EXPECT_EQ(list.currentIndex(), 10);
    list.resize(120, 24);
    const QImage image = list.grab().toImage();
    const QRect field = list.rect().adjusted(8, 8, -40, -8);
    EXPECT_EQ(image.pixelColor(field.center()), QColor(255, 0, 0));
    list.SetColour(0x00123456);
    list.Fill();
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(list.colour(), 0u);

    store->WriteProfileInt(kMainSection, main_key::BACKCOLOR, 0x123456);
    auto sheet = Open(4);
    auto* page = sheet->page<setrate>();
    EXPECT_EQ(page->colourList(0)->currentIndex(), 0);
    EXPECT_EQ(page->colourList(1)->currentIndex(), 10);  // the defaults are among the sixteen
    EXPECT_EQ(page->colourList(2)->currentIndex(), 13);
    ASSERT_TRUE(PressOk(*sheet));
    EXPECT_EQ(Stored("BACKCOLOR"), "0");
}

TEST_F(OptionsSheetTest, DialPageWithAndWithoutTheLibrary) {
    {
        auto sheet = Open(5);
        auto* page = sheet->page<mydial>();
        EXPECT_FALSE(page->testButton()->isEnabled());
        EXPECT_FALSE(Control(page, "1022")->isEnabled());
        EXPECT_FALSE(Control(page, "1041")->isEnabled());
        EXPECT_EQ(page->entryList()->count(), 0);
        ASSERT_TRUE(PressOk(*sheet));
        EXPECT_EQ(Stored("DIAL"), "163");
    }
    auto owned = std::make_unique<FakeDialUp>();
    FakeDialUp* dial = owned.get();
    core->SetDialUp(std::move(owned));
    struct Case { const char* stored; const char* shown; };
    for (const Case& c : {Case{"Alpha", "Alpha"}, Case{"alpha", "Alpha"}, Case{"Zeta", "Zeta"}}) {
        store->WriteProfileString(kMainSection, main_key::DIAL, c.stored);
        auto sheet = Open(5);
        auto* page = sheet->page<mydial>();
        ASSERT_EQ(page->entryList()->count(), 2);
        EXPECT_EQ(page->entryList()->itemText(0), "Alpha");
        EXPECT_EQ(page->entryList()->currentText(), c.shown);
        EXPECT_EQ(sheet->fields().DIAL, c.shown);
    }
    auto sheet = Open(5);
    auto* page = sheet->page<mydial>();
    page->testHoldMs = 10;
    ASSERT_TRUE(page->testButton()->isEnabled());
    page->testButton()->click();
    EXPECT_EQ(dial->dialled, std::vector<std::string>{"Zeta"});
    EXPECT_EQ(dial->hangUps, 1);
    dial->connects = false;
    page->testButton()->click();
    EXPECT_EQ(prompt->lastMessage, "Error 678: no answer");
    EXPECT_EQ(dial->hangUps, 1);
}

TEST_F(OptionsSheetTest, SaveToPageEditsTheSuffixTable) {
    store->WriteProfileString(kMainSection, main_key::SURFIX, "ZIP\nMP3\nISO\n");
    store->WriteProfileString(kMainSection, main_key::FOLDER, "/a\n/b\n");
    auto sheet = Open(6);
    auto* page = sheet->page<saveto>();
    QTreeWidget* table = page->table();
    ASSERT_EQ(table->topLevelItemCount(), 3);
    EXPECT_EQ(table->topLevelItem(2)->text(0), "ISO");
    EXPECT_EQ(table->topLevelItem(2)->text(1), "");
    QString nextSuffix, nextFolder;
    page->editRow = [&](QString& s, QString& f) { s = nextSuffix; f = nextFolder; return true; };
    nextSuffix = "PDF";  // no folder: nothing added
    page->OnAdd();
    EXPECT_EQ(table->topLevelItemCount(), 3);
    nextFolder = "/docs";
    Control<QPushButton>(page, "1033")->click();
    ASSERT_EQ(table->topLevelItemCount(), 4);
    table->setCurrentItem(table->topLevelItem(2));
    nextSuffix = "IMG";
    nextFolder = "/images";
    Control<QPushButton>(page, "1046")->click();
    table->setCurrentItem(table->topLevelItem(0));
    Control<QPushButton>(page, "1044")->click();
    Control<QRadioButton>(page, "1089")->click();
    ASSERT_TRUE(PressOk(*sheet));
    EXPECT_EQ(Stored("SURFIX"), "MP3\nIMG\nPDF\n");
    EXPECT_EQ(Stored("FOLDER"), "/b\n/images\n/docs\n");
    EXPECT_EQ(Stored("SAMEFILE"), "1");
}

TEST_F(OptionsSheetTest, CancelledFileDialogKeepsTheSound) {
    auto sheet = Open(8);
    OptionsPage* page = sheet->page(8);
    page->chooseFile = [](const QString& filter, QString&) {
        EXPECT_TRUE(filter.contains("*.wav"));
        return false;
    };
    Control<QPushButton>(page, "1033")->click();
    EXPECT_EQ(Control<QLineEdit>(page, "1000")->text(), "start.wav");
    ASSERT_TRUE(PressOk(*sheet));
    EXPECT_EQ(Stored("SOUND1"), "start.wav");
}

TEST_F(OptionsSheetTest, CommandOpensTheSheetWithTheTenPagesInOrder) {
    EXPECT_TRUE(Enabled(ID_OPTIONS));
    auto sheet = Open(0);
    QTabWidget* tabs = sheet->sheet().tabs();
    ASSERT_EQ(tabs->count(), 10);
    const char* titles[] = {"File", "Proxy", "Timeout", "Functions", "Histogram", "Dial", "Save to", "Anti-virus", "Sound", "Automation"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(tabs->tabText(i), titles[i]);
    EXPECT_EQ(sheet->sheet().windowTitle(), "Options");
    EXPECT_EQ(sheet->sheet().logoText(), "Quillaby");
    EXPECT_EQ(Control(sheet->page(0), "1001")->toolTip(),
              "0 is recommended. Quillaby will divide the file into max number of threads.");
    EXPECT_EQ(Control(sheet->page(2), "1004")->toolTip(),
              "When it can't establish a connection in this time, Quillaby reports an error.");
}

}  // namespace
}  // namespace qb::test
