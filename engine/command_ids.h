#pragma once
#include <cstdint>

namespace qb {

// The command ids of the job list and the desktop program, one list for both: the engine posts
// some of them (a redirect's new job, a dial, a hang-up) and a command's prompt string in the
// string table has the command's id.
enum CommandId : uint32_t {
    ID_HELP_TIPS = 104,
    ID_NEWJOB = 32771,
    ID_OPTIONS = 32772,
    ID_INDICATOR_RECEIVED = 32773,
    ID_START = 32774,
    ID_STOP = 32775,
    ID_INDICATOR_SENT = 32776,
    ID_DELETE = 32778,
    ID_DROPWINDOW = 32785,
    ID_MAINWINDOW = 32788,
    ID_MODIFY = 32789,
    ID_COPYURL = 32790,
    ID_ADDBOOKMARK = 32791,
    ID_EDITBOOKMARK = 32792,
    ID_MANUAL = 32795,
    ID_DIAL = 32796,
    ID_HANGUP = 32797,
    ID_AUTODIAL = 32798,
    ID_AUTOHANGUP = 32799,
    ID_SCHEDULE = 32800,
    ID_AUTOSHUTDOWN = 32802,
    ID_EXPLORE = 32803,
    ID_IMPORT = 32804,
    ID_BATCH = 32805,
    ID_SELECTLANGUAGE = 32811,
    ID_WIZARD = 32812,
    ID_STARTALL = 32813,
    ID_STOPALL = 32814,
    ID_CATCHCLIP = 32815,
    ID_CATCHIE = 32816,
    ID_OPTIONBAR = 32817,
    ID_JOBBAR = 32818,
    ID_HISTOGRAMBAR = 32819,
    ID_RUNFILE = 32820,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_STATUS_BAR = 59393,
    // Posted by the tick only, when DIALTIME has come: a hang-up the front end confirms first
    // (ID_HANGUP, after the completion's countdown, is one confirmed already). No menu command.
    ID_TIMED_HANGUP = 59500,
};

}  // namespace qb
