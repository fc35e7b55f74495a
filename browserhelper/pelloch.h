/* libpelloch: hands URLs from a browser (or any program) to the running Quillaby, starting it
 * when it is not running. Every call is complete in itself and returns PELLOCH_OK in every case,
 * also when it gave up: the caller never sees a failure, as the hand-over is posted and no
 * answer comes back. A call that has to start Quillaby blocks for at most about 30 seconds. */
#ifndef PELLOCH_H
#define PELLOCH_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PELLOCH_OK 0

#ifndef PELLOCH_API
#define PELLOCH_API
#endif

/* The profile folder whose Quillaby receives the hand-overs; NULL or "" for the user's default
 * profile (QUILLABY_PROFILE, else ~/.config/Halm5/Quillaby). Kept for the calls that follow. */
PELLOCH_API void pelloch_set_profile(const char* profile_dir);

/* Shows a two-line banner naming Pelloch and Quillaby. */
PELLOCH_API int pelloch_about(void);

/* One URL and its comment (info, may be NULL or ""), UTF-8. */
PELLOCH_API int pelloch_addjob(const char* url, const char* info);

/* The links of a page: strings[0] the page's address, then URL and comment by turns; n of them.
 * n = 0 hands over the end marker alone. */
PELLOCH_API int pelloch_addjobs(const char* const* strings, size_t n);

#ifdef __cplusplus
}
#endif

#endif
