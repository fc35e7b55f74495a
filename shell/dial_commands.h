#pragma once
#include <QObject>

#include <functional>
#include <string>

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
    // The hang-up the tick asks for when DIALTIME has come: the ten-second countdown first, as
    // before every automatic hang-up, since a time long past (the default's 2010) asks at once.
    // Cancelled, it is not asked again for that connection and time; asked while its countdown
    // is open, it waits for that one.
    void OnForcedHangup();
    // The countdown; true to hang up. Tests replace it.
    std::function<bool()> countdown;
    // Inverts the switch and writes it at once.
    void Toggle(const IntKey& key, uint32_t current);
    bool CanDial() const;
    bool CanHangup() const;
    bool CanToggleDial() const;

private:
    JobListCore& core_;
    ProfileStore& store_;
    QWidget* window_;
    bool counting_ = false;
    std::string declined_;  // the connection and DIALTIME whose forced hang-up was cancelled
};

}  // namespace qb
