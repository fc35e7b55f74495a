#pragma once
// Included first by every header of engine/internal/: these are the engine's own workings (jobs,
// workers, sessions, sockets, the block map). Only the engine's library and its tests are built
// with QUILLABY_ENGINE_INTERNAL; a front end includes the engine's public headers (engine/*.h,
// engine/engine.h first of all), and an include from here fails to compile.
#ifndef QUILLABY_ENGINE_INTERNAL
#error "engine/internal/ is the engine's own: front ends use the engine's public headers"
#endif
