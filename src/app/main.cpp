// The CGI entry point: one process per request; the answer is always complete
// and the exit status is always 0.
#include "app/dispatch.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    prepareProcess();
    locateProgram(programFilePath(argc > 0 ? argv[0] : nullptr));
    dispatchRequest();
    flushStandardOutput();
    return 0;
}
