#pragma once
// A Comedi command as the board's comedi_command_test settles it, and what a refusal says about
// it in the operator's terms.

#include <string>

#include "comedi/Boards.h"
#include "comedi/ComediCalls.h"
#include "comedi/ReadTypes.h"

namespace ComediBackend {

// A command as the board settles it: the test's answer, the command asked and the one the board
// made of it. Rounding a timer to the board's clock is the one adjustment taken, and only once.
struct Settled {
    int test = 0;  // comedi_command_test's answer; < 0 when the call failed
    Command asked;
    Command got;
};

Settled Settle(ComediCalls& calls, const Command& command, bool externalClock);

// What the test of a command says about it, in the operator's terms.
Outcome Explain(int test, const Command& asked, const Command& got, const OpenBoard& board,
                bool triggered, bool externalClock);

std::string SourceName(unsigned source);  // "TRIG_NOW"; "none" for 0

}  // namespace ComediBackend
