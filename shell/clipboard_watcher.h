#pragma once
#include <QObject>
#include <functional>
#include <string>

namespace qb {

class JobListCore;

// Watches the clipboard (not the selection buffer) and catches a text that looks like the URL of
// a file: it begins with "ftp" or "http", ends with a suffix of MYCLIPFILE, and is not already the
// URL of a row (so the program's own "Copy URL" is not caught back). MYCLIP off: nothing.
class ClipboardWatcher : public QObject {
    Q_OBJECT
public:
    using CatchOne = std::function<void(const std::string& url, const std::string& comment)>;
    ClipboardWatcher(JobListCore& core, CatchOne catchOne, QObject* parent = nullptr);
    // The rules above, for one clipboard text; true when it was caught.
    bool OnClipboardText(const std::string& text);

private:
    JobListCore& core_;
    CatchOne catchOne_;
};

}  // namespace qb
