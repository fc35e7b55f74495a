#pragma once
#include <string>

#include "engine/job_redirect.h"
#include "engine/job_request.h"
#include "engine/message_queue.h"
#include "engine/settings.h"

namespace qb {

class AllFileList;
class ProfileStore;
class Prompt;

// Plays the event sounds; a front end without sound leaves it silent.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Asynchronous; a name that cannot be played is ignored. May be called from engine threads.
    virtual void Play(const std::string& name) = 0;
};

class SilentSound : public SoundPlayer {
public:
    void Play(const std::string&) override {}
};

// What a job needs of the job list that owns it.
class JobOwner {
public:
    virtual ~JobOwner() = default;
    virtual ProfileStore& store() = 0;
    // The in-memory ALLFILE; only on the job list's thread.
    virtual AllFileList& allFile() = 0;
    // A copy of the global settings, safe to take from any thread.
    virtual DownloadSettings SettingsSnapshot() = 0;
    // Posts a message to the job list's thread. Called from engine threads.
    virtual void PostToView(Message m) = 0;
    virtual Prompt& prompt() = 0;
    virtual SoundPlayer& sound() = 0;
    // The pending URL and comment that the New job command picks up, with the request data the
    // new job is to send (a URL handed over by a browser). Called from engine threads.
    virtual void SetPendingUrl(const std::string& url, const std::string& comment, const JobRequest& request = {}) = 0;
    // The same for a redirect offer: the new URL with the job that moved, whose options and
    // request data the job the command makes inherits. Called from engine threads.
    virtual void SetPendingRedirect(const std::string& url, const RedirectOrigin& from) = 0;
    // The existing-file rules for a new download that moves to `path` at its probe (a server's
    // file name): SAMEFILE, and never another job's file. False: the job keeps its name. Called
    // from engine threads.
    virtual bool PlaceRenamedFile(std::string& path, const std::string& jobName) = 0;
    // Whether a job's run that is over (finished or not) leaves the queue it was marked in, so
    // that its thread clears the QUEUED mark in the transaction of its end. Called on the job's
    // thread.
    virtual bool LeavesQueueAtEnd(bool finished) { return false; }
};

}  // namespace qb
