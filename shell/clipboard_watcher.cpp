/*
 * Listens for clipboard changes and hands a text that passes a chain of tests to catchOne_, with
 * an empty comment. The signal handler filters and fetches, OnClipboardText decides.
 */
#include "shell/clipboard_watcher.h"

#include <QClipboard>
#include <QGuiApplication>

#include "engine/job_list_core.h"
#include "engine/url_catch.h"

namespace qb {

ClipboardWatcher::ClipboardWatcher(JobListCore& core, CatchOne catchOne, QObject* parent)
    : QObject(parent), core_(core), catchOne_(std::move(catchOne)) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Wayland tells a program of a change only while it has the focus; X11 tells it always.
    connect(clipboard, &QClipboard::changed, this, [this, clipboard](QClipboard::Mode mode) {
        // Both tests come before the text is fetched, so nothing is read while MYCLIP is off.
        if (mode != QClipboard::Clipboard) return;
        if (!core_.settings().MYCLIP) return;
        OnClipboardText(clipboard->text(QClipboard::Clipboard).toStdString());
    });
}

bool ClipboardWatcher::OnClipboardText(const std::string& text) {
    if (!core_.settings().MYCLIP) return false;
    if (!HasCatchablePrefix(text)) return false;
    if (!SuffixMatches(text, core_.settings().MYCLIPFILE)) return false;
    // The comparison is exact: an address differing in one character counts as new.
    for (const JobStat& st : core_.Snapshot())
        if (st.url == text) return false;
    if (!IsAcceptableHandedOver(text)) return false;
    catchOne_(text, std::string());
    return true;
}

}  // namespace qb
