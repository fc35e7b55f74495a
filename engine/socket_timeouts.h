#pragma once
#include <cstdint>

namespace qb {

// The limits of one socket wait, in milliseconds (CONNECTOUT, READOUT, WRITEOUT, ACCEPTOUT),
// given by the settings loader; the sockets (engine/internal) read them at each wait. 60000 each
// until the settings are loaded. A value of 0 makes every wait of that kind fail.
void SetSocketTimeouts(uint32_t connect, uint32_t read, uint32_t write, uint32_t accept);

}  // namespace qb
