#pragma once
// How a host on Qt ends the program from inside a handler.

namespace Forms {

// Thrown by the hosts' EndProgram; the program's top level ends the program when it catches
// it (exceptions must not cross Qt's event loop).
struct ProgramExit {
    int status;
};

}  // namespace Forms
