#pragma once
#include <cstdint>

class QLineEdit;

namespace qb {

class Prompt;

// The checks a dialog makes when it takes a number box over: "Please enter a positive integer."
// for text that is no unsigned number, the range message for one outside [lo, hi]; on failure the
// box gets the focus and false is returned.
bool TakeUnsigned(QLineEdit* box, uint32_t lo, uint32_t hi, uint32_t& out, Prompt& prompt);
// A signed 32-bit box: "Please enter an integer." for text that is none, the range message outside [lo, hi].
bool TakeSigned(QLineEdit* box, int32_t lo, int32_t hi, int32_t& out, Prompt& prompt);

}  // namespace qb
