#include "engine/internal/block_map.h"

int RoomCheckFixture() { return 0; }
