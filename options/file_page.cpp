/*
 * Builds the page of defaults for HTTP and FTP downloads, one group box for each, and keeps the
 * piece size and minimum part size in step with each group's splitting switch. The constructor
 * makes the controls through the base class helpers, which tie them to their settings, so the base
 * fills and reads them without code here. ApplySplitting runs at the page's first showing and
 * after a click on either switch, and it reads the controls into fields_ before acting on them.
 */
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/ui_common.h"
#include "options/options_pages.h"
#include "resources/string_table.h"

namespace qb {

fileset::fileset(DownloadSettings& fields, Prompt& prompt, QWidget* parent) : OptionsPage(fields, prompt, parent) {
    setObjectName("fileset");
    auto* layout = new QVBoxLayout(this);

    auto* http = new QGroupBox(Tr(IDS_OPT_HTTP), this);
    auto* hg = new QGridLayout(http);
    // The order of creation is the order of exchange: TakeOver reads the piece size first, so when
    // several numbers are wrong, this one is reported first. Members hold just the controls that
    // the splitting rule and its signals need.
    httpPiece_ = NumberBox(main_key::THREADSIZE, "1001", IDS_TIP_PIECE);
    auto* httpThreads = NumberBox(main_key::THREADNUM, "1003", IDS_TIP_THREADS);
    auto* fileTime = CheckBox(main_key::FILETIME, Tr(IDS_OPT_FILETIME), "1069");
    auto* httpAuth = CheckBox(main_key::HTTPUSEAUTH, Tr(IDS_OPT_HTTPUSEAUTH), "1007", IDS_TIP_HTTPUSEAUTH);
    httpSplit_ = CheckBox(main_key::HTTPPART, Tr(IDS_OPT_SPLIT), "1041", IDS_TIP_SPLIT);
    httpMin_ = NumberBox(main_key::HTTPPARTSIZE, "1061", IDS_TIP_MINSPLIT);
    auto* httpUser = TextBox(main_key::HTTPFILEUSER, "1021", IDS_TIP_USER);
    // The last argument masks the box on screen; the field gets the text as typed.
    auto* httpPass = TextBox(main_key::HTTPFILEPASS, "1053", IDS_TIP_PASSWORD, true);
    auto* agent = TextList(main_key::AGENT, {QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)"),
                                     QStringLiteral("Quillaby")}, "1026");
    hg->addWidget(Label(Tr(IDS_OPT_PIECE), httpPiece_), 0, 0);
    hg->addWidget(httpPiece_, 0, 1);
    hg->addWidget(Label(Tr(IDS_LBL_THREADS), httpThreads), 1, 0);
    hg->addWidget(httpThreads, 1, 1);
    hg->addWidget(httpSplit_, 2, 0);
    hg->addWidget(Label(Tr(IDS_OPT_MINSPLIT), httpMin_), 3, 0);
    hg->addWidget(httpMin_, 3, 1);
    hg->addWidget(fileTime, 0, 2, 1, 2);
    hg->addWidget(httpAuth, 1, 2, 1, 2);
    hg->addWidget(Label(Tr(IDS_LBL_USER), httpUser), 2, 2);
    hg->addWidget(httpUser, 2, 3);
    hg->addWidget(Label(Tr(IDS_LBL_PASSWORD), httpPass), 3, 2);
    hg->addWidget(httpPass, 3, 3);
    hg->addWidget(Label(Tr(IDS_OPT_AGENT), agent), 4, 0);
    hg->addWidget(agent, 4, 1, 1, 3);
    layout->addWidget(http);

    auto* ftp = new QGroupBox(Tr(IDS_OPT_FTP), this);
    auto* fg = new QGridLayout(ftp);
    ftpPiece_ = NumberBox(main_key::THREADSIZEFTP, "1018", IDS_TIP_FTPPIECE);
    auto* ftpThreads = NumberBox(main_key::THREADNUMFTP, "1020", IDS_TIP_FTPTHREADS);
    ftpMin_ = NumberBox(main_key::FTPPARTSIZE, "1062", IDS_TIP_MINSPLIT);
    auto* useList = CheckBox(main_key::USELIST, Tr(IDS_OPT_USELIST), "1022", IDS_TIP_USELIST);
    auto* pasv = CheckBox(main_key::PASV, Tr(IDS_OPT_PASV), "1019", IDS_TIP_PASV);
    ftpSplit_ = CheckBox(main_key::FTPPART, Tr(IDS_OPT_SPLIT), "1063", IDS_TIP_SPLIT);
    auto* ftpUser = TextBox(main_key::FTPFILEUSER, "1004", IDS_TIP_USER);
    auto* ftpPass = TextBox(main_key::FTPFILEPASS, "1017", IDS_TIP_PASSWORD, true);
    fg->addWidget(Label(Tr(IDS_OPT_PIECE), ftpPiece_), 0, 0);
    fg->addWidget(ftpPiece_, 0, 1);
    fg->addWidget(Label(Tr(IDS_LBL_THREADS), ftpThreads), 1, 0);
    fg->addWidget(ftpThreads, 1, 1);
    fg->addWidget(ftpSplit_, 2, 0);
    fg->addWidget(Label(Tr(IDS_OPT_MINSPLIT), ftpMin_), 3, 0);
    fg->addWidget(ftpMin_, 3, 1);
    fg->addWidget(useList, 0, 2, 1, 2);
    fg->addWidget(pasv, 1, 2, 1, 2);
    fg->addWidget(Label(Tr(IDS_LBL_USER), ftpUser), 2, 2);
    fg->addWidget(ftpUser, 2, 3);
    fg->addWidget(Label(Tr(IDS_LBL_PASSWORD), ftpPass), 3, 2);
    fg->addWidget(ftpPass, 3, 3);
    layout->addWidget(ftp);
    layout->addStretch();

    // clicked comes from a click and not from setChecked, so filling the controls in Refresh does
    // not run the rule halfway through.
    connect(httpSplit_, &QCheckBox::clicked, this, &fileset::ApplySplitting);
    connect(ftpSplit_, &QCheckBox::clicked, this, &fileset::ApplySplitting);
}

void fileset::ApplySplitting() {
    TakeOver();  // a failing box has said so; the rule goes on with what was taken
    auto rule = [](uint32_t split, uint32_t& piece, QLineEdit* pieceBox, QLineEdit* minBox) {
        if (split) {
            // Field and box are zeroed together, since TakeOver reads the box back even while it
            // is disabled: with 512 left in the box, the next exchange would put 512 back in the
            // field. Turning splitting off leaves the 0 and enables the box again.
            piece = 0;
            pieceBox->setText(QStringLiteral("0"));
        }
        pieceBox->setEnabled(!split);
        minBox->setEnabled(split != 0);
    };
    rule(fields_.HTTPPART, fields_.THREADSIZE, httpPiece_, httpMin_);
    rule(fields_.FTPPART, fields_.THREADSIZEFTP, ftpPiece_, ftpMin_);
}

}  // namespace qb
