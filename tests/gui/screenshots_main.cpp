// Renders the main window with a few jobs, the Add new job dialog, Tips, About and the Options
// sheet's pages to PNG files:
//   quillaby-screenshots OUTDIR [LANGUAGE.qm]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTemporaryDir>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "engine/job_list_core.h"
#include "engine/profile_store.h"
#include "engine/prompt.h"
#include "engine/settings.h"
#include "joblist/download_view.h"
#include "options/add_job_dlg.h"
#include "options/options_sheet.h"
#include "shell/about_dlg.h"
#include "shell/app_paths.h"
#include "shell/language.h"
#include "shell/main_frame.h"
#include "shell/rate_histogram.h"
#include <QListWidget>
#include <QLineEdit>

#include "gui/ui_common.h"
#include "joblist/add_urls_dlg.h"
#include "joblist/batch_jobs_dlg.h"
#include "joblist/bookmark_dlgs.h"
#include "joblist/import_url_dlg.h"
#include "joblist/job_wizard.h"
#include "joblist/modify_job_dlg.h"
#include "joblist/wizard_pages.h"
#include "options/property_sheet_logo.h"
#include "resources/string_table.h"
#include "shell/select_version_dlg.h"
#include "shell/tips_dlg.h"

using namespace qb;

namespace {

bool Save(QWidget& w, const QString& dir, const char* name) {
    w.show();
    QApplication::processEvents();
    QString path = dir + "/" + name;
    bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/screenshots";
    QDir().mkpath(out);
    // A language module as the second argument renders the windows in that language.
    if (argc > 2 && !LoadLanguageModule(QString::fromLocal8Bit(argv[2]))) return 1;
    QTemporaryDir sandbox;
    std::string profile = sandbox.path().toStdString() + "/profile";
    auto store = ProfileStore::Open(profile);
    if (!store) return 1;
    std::string downloads = sandbox.path().toStdString() + "/Downloads";
    QDir().mkpath(QString::fromStdString(downloads));
    store->WriteProfileString(kMainSection, main_key::PATH, downloads);
    store->WriteProfileInt(kMainSection, main_key::ONLYADD, 1);
    store->WriteProfileInt(kMainSection, main_key::WINDOWWIDTH, 1100);
    store->WriteProfileInt(kMainSection, main_key::WINDOWHEIGHT, 420);

    FixedPrompt prompt(true);
    SilentSound sound;
    JobListCore core(*store, prompt, sound);
    CMainFrame frame(core, *store, prompt);
    frame.view()->InitialUpdate();
    core.Initialize(false);
    frame.PlaceWindow();
    core.AddJobFromUrl("http://downloads.example.org/pub/quillaby-0.98.tar.gz", "The sources");
    core.AddJobFromUrl("ftp://ftp.example.org/pub/images/debian-netinst.iso", "Install image");
    core.AddJobFromUrl("http://www.example.com/music/concert.mp3", "");
    // The second job as a running one shows it between two ticks.
    core.EditShown(core.StatAt(1).id, [](JobStat& st) {
        st.statusText = "Downloading...";
        st.resume = ResumeShown::Yes;
        st.sized = true;
        st.total = 1000000;
        st.downloaded = 250000;
        st.rate = 5000;
        st.totalTime = 50;
        st.estimated = 150;
        st.threads = 4;
        st.connections = 4;
    });
    core.EditShown(core.StatAt(2).id, [](JobStat& st) {
        st.statusText = LoadString(IDS_FINISHED);
        st.sized = true;
        st.total = 4404019;
        st.downloaded = 4404019;
    });
    frame.view()->selectRow(1);
    frame.UpdateCommandUi();
    frame.show();
    frame.resize(1100, 420);
    QApplication::processEvents();
    // The history starts again at every size change, so the samples come after the layout.
    for (int i = 0; i < 60; ++i) frame.histogram()->AddSample((i * 7) % 13, (i * 3) % 5);
    frame.sentPane()->setText("Sent:   48213,1.2KB/S");
    frame.receivedPane()->setText("Received: 5233781,8.4KB/S");
    bool ok = Save(frame, out, "main_window.png");

    QGuiApplication::clipboard()->setText("http://user:secret@files.example.net/archive/report-2024.zip");
    CAddJobDlg add(core.settings(), &core, prompt, &frame);
    add.PresetFromSettings();
    add.InitDialog();
    ok = Save(add, out, "add_job_dialog.png") && ok;

    QString tipFile = sandbox.path() + "/tips.txt";
    QFile f(tipFile);
    f.open(QIODevice::WriteOnly);
    f.write("; comment\nPress the Insert key to open the Add new job dialog; a URL on the clipboard is filled in for you.\n");
    f.close();
    CTipsDlg tips(*store, prompt, TipsPath(), &frame);
    ok = Save(tips, out, "tips.png") && ok;

    CAboutBoxDlg about(&frame);
    ok = Save(about, out, "about.png") && ok;

    CSelectVersionDlg language("", false, LanguageDir(), &frame);
    ok = Save(language, out, "select_version.png") && ok;

    // Every page of the Options sheet; the password boxes show only their masks.
    store->WriteProfileString(kMainSection, main_key::SURFIX, "ZIP\nMP3\n");
    store->WriteProfileString(kMainSection, main_key::FOLDER, downloads + "/archives\n" + downloads + "/music\n");
    OptionsSheet options(core, *store, prompt, &frame);
    const char* pageNames[OptionsSheet::kPageCount] = {"file", "proxy", "timeout", "functions", "histogram",
                                                       "dial", "saveto", "antivirus", "sound", "automation"};
    for (int i = 0; i < OptionsSheet::kPageCount; ++i) {
        options.sheet().SetActivePage(i);
        const std::string name = "options_" + std::to_string(i + 1) + "_" + pageNames[i] + ".png";
        ok = Save(options.sheet(), out, name.c_str()) && ok;
    }
    CBatchJobsDlg batch(core, prompt, &frame);
    batch.patternBox()->setText("http://files.example.net/photos/img*.jpg");
    batch.fromBox()->setText("1");
    batch.toBox()->setText("24");
    batch.digitsBox()->setText("2");
    ok = Save(batch, out, "batch_jobs.png") && ok;

    QString page = sandbox.path() + "/page.html";
    QFile html(page);
    html.open(QIODevice::WriteOnly);
    html.write("<a href=\"report.pdf\">r</a><a href=\"/pub/data.zip\">d</a><img src=\"logo.png\"><img src=\"img/chart.gif\">");
    html.close();
    CImportUrlDlg import(core, "http://files.example.net/docs/index.html", page, &frame);
    ok = Save(import, out, "import_url.png") && ok;

    CAddUrlsDlg addUrls(core, {"http://files.example.net/docs/index.html", "http://files.example.net/docs/report.pdf",
                               "Annual report", "http://files.example.net/pub/data.zip", "Data"}, {}, &frame);
    ok = Save(addUrls, out, "add_urls.png") && ok;

    CEditBookmarksDlg bookmarks({"Nightly build", "Report"}, {"http://files.example.net/nightly.tar.gz",
                                                             "http://files.example.net/docs/report.pdf"}, &frame);
    bookmarks.list()->setCurrentRow(0);
    ok = Save(bookmarks, out, "edit_bookmarks.png") && ok;

    CModifyJobDlg modify(20, 5, prompt, &frame);
    ok = Save(modify, out, "modify_job.png") && ok;

    // Every page of the job wizard, with the settings' presets and a URL typed in.
    WizardValues wizardValues = WizardPresets(core.settings());
    wizardValues.url = "http://files.example.net/pub/data.zip";
    wizardValues.localFile = QString::fromStdString(downloads + "/data.zip");
    CPropertySheetWithLogoDlg wizard(Tr(IDS_OPT_CAPTION), &frame, 0);
    wizard.SetLogoText(Tr(IDS_APP_NAME));
    wizard.SetWizardMode();
    AddWizardPages(wizard, wizardValues, prompt);
    wizard.SetActivePage(0);
    for (int i = 0; i < 8; ++i) {
        wizard.SetActivePage(i);
        const std::string name = "wizard_" + std::to_string(i + 1) + "_" +
                                 wizard.tabs()->widget(i)->objectName().toStdString() + ".png";
        ok = Save(wizard, out, name.c_str()) && ok;
    }
    return ok ? 0 : 1;
}
