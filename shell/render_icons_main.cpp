// Writes the program's icon as OUTDIR/NxN/quillaby.png for each size given, for the desktop's
// icon theme. Needs no display: it paints into images only.
#include <QDir>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "shell/toolbar_icons.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) return 2;
        const QString dir = QStringLiteral("%1/%2x%2").arg(out).arg(size);
        if (!QDir().mkpath(dir) || !qb::AppIconImage(size).save(dir + "/quillaby.png", "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(dir + "/quillaby.png"));
            return 1;
        }
    }
    return 0;
}
