/*
 * Builds the proxy page and keeps its controls in step with the settings. The constructor makes
 * two like groups, for HTTP and FTP, through one local helper, and files their widgets into lists.
 * ApplyEnableRules later walks those lists: it takes the controls over into fields_, then enables
 * or greys by the fields, not by the boxes. The lists must therefore be filled before it runs.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "engine/proxy_environment.h"
#include "gui/ui_common.h"
#include "options/options_pages.h"
#include "resources/string_table.h"

namespace qb {

proxy::proxy(DownloadSettings& fields, Prompt& prompt, QWidget* parent) : OptionsPage(fields, prompt, parent) {
    setObjectName("proxy");
    auto* layout = new QVBoxLayout(this);
    enable_ = CheckBox(main_key::PROXY, Tr(IDS_OPT_ENABLE_PROXY), "1007", IDS_TIP_PROXY);
    layout->addWidget(enable_);

    // One group per proxy: address, port, mode, authority, user, password.
    auto group = [&](uint32_t title, const char* groupId, const ProfileKey keys[6], const char* ids[6], uint32_t modes,
                     uint32_t tips[3], const char* labelIds[2], QCheckBox*& auth, std::vector<QWidget*>& authControls) {
        // The lambda runs once for each proxy, so layout changes made here reach both groups.
        // Keys, ids and tips are matched by position.
        auto* g = new QGroupBox(Tr(title), this);
        g->setObjectName(groupId);
        auto* grid = new QGridLayout(g);
        auto* address = TextBox(keys[0], ids[0], tips[0]);
        auto* port = NumberBox(keys[1], ids[1], tips[1]);
        auto* mode = IndexList(keys[2], modes, ids[2], tips[2]);
        // auth is a reference to the caller's member, so this assignment is what sets httpAuth_ or
        // ftpAuth_ for the connect loop and the rules.
        auth = CheckBox(keys[3], Tr(IDS_OPT_AUTHORITY), ids[3], IDS_OPT_AUTHORITY);
        auto* user = TextBox(keys[4], ids[4], IDS_TIP_USER);
        auto* pass = TextBox(keys[5], ids[5], IDS_TIP_PASSWORD, true);
        auto* userLabel = Label(Tr(IDS_LBL_USER), user);
        userLabel->setObjectName(labelIds[0]);
        auto* passLabel = Label(Tr(IDS_LBL_PASSWORD), pass);
        passLabel->setObjectName(labelIds[1]);
        grid->addWidget(address, 0, 0, 1, 2);
        grid->addWidget(port, 0, 2);
        grid->addWidget(mode, 1, 0, 1, 2);
        grid->addWidget(auth, 1, 2);
        grid->addWidget(userLabel, 2, 0);
        grid->addWidget(user, 2, 1, 1, 2);
        grid->addWidget(passLabel, 3, 0);
        grid->addWidget(pass, 3, 1, 1, 2);
        layout->addWidget(g);
        // Appended, since both groups share proxyControls_. The user and password widgets go to a
        // list of their own because they depend on the authority box as well.
        proxyControls_.insert(proxyControls_.end(), {g, address, port, mode, auth});
        authControls = {user, pass, userLabel, passLabel};
    };
    // Address, port, mode, authority, user, password.
    const ProfileKey httpKeys[6] = {main_key::HTTPADDRESS, main_key::HTTPPORT, main_key::HTTPNO,
                                    main_key::HTTPAUTH, main_key::HTTPUSER, main_key::HTTPPASS};
    // Same order as httpKeys: the third id, "1026", names the list bound to HTTPNO.
    const char* httpIds[6] = {"1000", "1001", "1026", "1019", "1017", "1018"};
    uint32_t httpTips[3] = {IDS_TIP_HTTPADDRESS, IDS_TIP_HTTPPORT, IDS_TIP_HTTPNO};
    const char* httpLabels[2] = {"1010", "1023"};
    group(IDS_OPT_HTTP_PROXY, "1008", httpKeys, httpIds, IDS_OPT_HTTPNO_LIST, httpTips, httpLabels, httpAuth_, httpAuthControls_);
    const ProfileKey ftpKeys[6] = {main_key::FTPADDRESS, main_key::FTPPORT, main_key::FTPNO,
                                   main_key::FTPAUTH, main_key::FTPUSER, main_key::FTPPASS};
    const char* ftpIds[6] = {"1003", "1004", "1037", "1022", "1020", "1021"};
    uint32_t ftpTips[3] = {IDS_TIP_FTPADDRESS, IDS_TIP_FTPPORT, IDS_TIP_FTPNO};
    const char* ftpLabels[2] = {"1024", "1039"};
    group(IDS_OPT_FTP_PROXY, "1009", ftpKeys, ftpIds, IDS_OPT_FTPNO_LIST, ftpTips, ftpLabels, ftpAuth_, ftpAuthControls_);
    envProxy_ = CheckBox(main_key::ENVPROXY, Tr(IDS_OPT_ENVPROXY), "1041", IDS_TIP_ENVPROXY);
    layout->addWidget(envProxy_);
    envInUse_ = new QLabel(this);
    envInUse_->setObjectName("1042");
    envInUse_->setWordWrap(true);
    layout->addWidget(envInUse_);
    layout->addStretch();

    // clicked reports the user's clicks but not setChecked, so filling the boxes from code does
    // not start a take-over halfway. The loop needs all four members set, hence its place at the
    // end.
    for (QCheckBox* box : {enable_, httpAuth_, ftpAuth_, envProxy_}) connect(box, &QCheckBox::clicked, this, &proxy::ApplyEnableRules);
}

// Runs on a click of one of the four check boxes. Example: with PROXY 1, HTTPAUTH 0 and FTPAUTH 1,
// both addresses can be edited, the FTP user and password too, while the HTTP ones stay grey.
void proxy::ApplyEnableRules() {
    TakeOver();  // a failing box has said so; the rules go on with what was taken
    const bool on = fields_.PROXY != 0;
    for (QWidget* w : proxyControls_) w->setEnabled(on);
    for (QWidget* w : httpAuthControls_) w->setEnabled(on && fields_.HTTPAUTH);
    for (QWidget* w : ftpAuthControls_) w->setEnabled(on && fields_.FTPAUTH);
    // The environment's proxy can be chosen only while the page's own proxy is off.
    envProxy_->setEnabled(!on);
    // What a download would use now: the environment's proxy, said with its passwords masked.
    const auto vars = EnvironmentProxyVariables();
    QString list;
    for (const auto& v : vars) list += (list.isEmpty() ? "" : ", ") + QString::fromStdString(v);
    // Both must hold: the settings choose the environment and it names at least one proxy.
    // Otherwise the label is emptied and hidden, and takes no room in the layout.
    const bool inUse = UsesEnvironmentProxy(fields_) && !vars.empty();
    envInUse_->setText(inUse ? Tr(IDS_ENV_PROXY_IN_USE).replace("%1", list) : QString());
    envInUse_->setVisible(inUse);
}

}  // namespace qb
