#include "internal/block_map.h"

int RoomCheckFixture() { return 0; }
