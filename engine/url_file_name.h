#pragma once
#include <string>

namespace qb {

// The file name a URL gives its download when the server offers none, as a browser names it:
// the last segment of the path, without query and fragment, percent-decoded. A query's last
// value names the file instead only when that segment has no suffix and the value has one
// ("get?name=a.zip" is a.zip, "download.php?id=5" is download.php). An FTP URL has no query or
// fragment: its '?' and '#' are part of the file the server is asked for.
// The name is one a file in a folder can have: a decoded '/' becomes '_', control bytes are
// dropped, so are leading dots and blanks and trailing blanks, and it is cut to 255 bytes on a
// character boundary, its suffix kept. "noname.html" when nothing is left, as for a path ending
// in '/' or a URL ending right after its host.
std::string UrlFileName(const std::string& url);

// Whether `name` may be taken as it is for a file in a folder, by the rules a server's name is
// made safe with: no '/' or '\\', no control character (C0, DEL, C1), no leading dot (a hidden
// file, "." or ".."), no blanks around it, valid UTF-8, at most 255 bytes, not empty. A name
// from outside that fails is refused rather than changed, so that the file is what was asked for.
bool IsPlainFileName(const std::string& name);

// The suffix of a file name: the text after its last '.', or empty.
std::string FileNameSuffix(const std::string& name);

}  // namespace qb
