#pragma once
#include <QObject>

#include "engine/profile_key.h"

class QWidget;

namespace qb {

class JobListCore;
class ProfileStore;

// The Dial and Hangup commands of the view, the auto-dial flag's end and the three toggles
// (auto dial, auto hangup, auto shutdown) written to the store at once.
class DialCommands : public QObject {
    Q_OBJECT
public:
    DialCommands(JobListCore& core, ProfileStore& store, QWidget* window);
    void OnDial();
    void OnHangup();
    // Inverts the switch and writes it at once.
    void Toggle(const IntKey& key, uint32_t current);
    bool CanDial() const;
    bool CanHangup() const;
    bool CanToggleDial() const;

private:
    JobListCore& core_;
    ProfileStore& store_;
    QWidget* window_;
};

}  // namespace qb
