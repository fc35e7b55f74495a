/*
 * Plays event sounds without holding up the caller. Play queues the name to the object's own
 * thread, where PlayNow resolves it to a file and starts an effect that frees itself when it stops
 * or fails to load.
 */
#include "shell/qt_sound.h"

#include <QFileInfo>
#include <QUrl>

#include "shell/app_paths.h"

#ifdef QUILLABY_HAVE_MULTIMEDIA
#include <QSoundEffect>
#endif

namespace qb {

void QtSound::Play(const std::string& name) {
    QString n = QString::fromStdString(name);
    // The name is captured by value because the caller's string may be gone when the queued call
    // runs.
    QMetaObject::invokeMethod(this, [this, n] { PlayNow(n); }, Qt::QueuedConnection);
}

QString ResolveSoundFile(const QString& name) {
    // A bare name (the defaults, "finish.wav") is one of the sounds shipped with the program.
    if (name.isEmpty() || name.contains('/')) return name;
    return SoundDir() + name;
}

void QtSound::PlayNow(const QString& bareOrPath) {
    const QString name = ResolveSoundFile(bareOrPath);
#ifdef QUILLABY_HAVE_MULTIMEDIA
    if (name.isEmpty()) return;
    const QString path = name;
    if (!QFileInfo(path).isFile()) return;
    auto* effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying()) effect->deleteLater();
    });
    // Playback starts only at Ready. An effect that failed to load never plays, so playingChanged
    // would not free it.
    connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error) effect->deleteLater();
        else if (effect->status() == QSoundEffect::Ready) effect->play();
    });
#else
    (void)name;
#endif
}

}  // namespace qb
