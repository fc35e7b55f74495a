#pragma once
#include <QObject>
#include <QString>

#include "engine/job_owner.h"

namespace qb {

// The file a sound setting names: a bare name is looked up among the shipped sounds.
QString ResolveSoundFile(const QString& name);

// The event sounds through Qt Multimedia; without a sound device (or without the module) they
// are silent. Play() may be called from engine threads: it is re-posted to this object's thread.
class QtSound : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit QtSound(QObject* parent = nullptr) : QObject(parent) {}
    void Play(const std::string& name) override;

private:
    void PlayNow(const QString& name);
};

}  // namespace qb
