/* A host linked against the import library (libcynor.dll.a) instead of LoadLibraryA: it
 * loads only when every function it calls resolves through the import library's names. Exits
 * with 0 when each call gives the expected result, 1 otherwise. */
#include <stdio.h>

#include "cynor.h"

static int failures = 0;

static void expect(const char* what, int got, int wanted) {
    if (got != wanted) {
        printf("FAILED: %s gave %d, expected %d\n", what, got, wanted);
        ++failures;
    }
}

int main(void) {
    int handle = -1;
    int count = 0;
    int carryLength = 0;
    CYNORTextLogRecord records[59];
    unsigned char carry[18] = {0};
    expect("fnCYNOR", fnCYNOR(), 42);
    expect("fnQEL4", fnQEL4(), 42);
    expect("nCYNOR", nCYNOR, 0);
    expect("CYNORResultText", CYNORResultText(CYNOR_OK)[0] != '\0', 1);
    expect("qelOpenChannel(\"COM\")", qelOpenChannel(&handle, "COM", 9600),
           CYNOR_E_STATUS1_OR_BAD_NAME);
    expect("vqCloseChannel(0)", vqCloseChannel(0), CYNOR_E_BAD_HANDLE);
    expect("qelGetLogRecordCall on no channel",
           qelGetLogRecordCall(0, 1, 0, records, &count, 1, carry, 0, carry, &carryLength, 10),
           CYNOR_E_BAD_HANDLE);
    if (failures == 0) {
        printf("linked host: every call resolved and answered as expected\n");
    }
    return failures == 0 ? 0 : 1;
}
