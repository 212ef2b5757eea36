/*
 * A small host program in plain C: talks to a node-addressed terminal over TCP and to a
 * GCU-addressed terminal over a serial line, printing each request and the terminal's answer.
 *
 *   demo_host TCP_PORT SERIAL_DEVICE
 *
 * TCP_PORT is the port of a terminal (or of cynor-sim) on 127.0.0.1; SERIAL_DEVICE is the
 * device the library opens as COM9, for example the pseudo-terminal cynor-sim prints.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cynor.h"

enum {
    kSerialPortNumber = 9,
    kSerialSpeed = 38400,
    kNode = 1,
    kGcuId = 1,
    kTimeoutMs = 1000,
    kReplyCapacity = 2048
};

/* Node-addressed commands used here: 1 reads the clock (read frame) and sets it (write frame);
 * polling command 1 asks for the transaction log. */
enum { kNodeClock = 1, kNodeLogPolling = 1 };
/* GCU-addressed commands used here: 4 asks for the terminal's information, 22 for its clock;
 * polling command 1 asks for pending events. */
enum { kGcuGetInfo = 4, kGcuReadClock = 22, kGcuEventPolling = 1 };

static void printHex(const char* label, const unsigned char* bytes, int count) {
    int i;
    printf("  %-8s", label);
    if (count <= 0) printf(" (none)");
    for (i = 0; i < count; ++i) {
        if (i > 0 && i % 24 == 0) printf("\n  %-8s", "");
        printf(" %02X", bytes[i]);
    }
    printf("\n");
}

static void printResult(int result) {
    printf("  result   %d: %s\n", result, CYNORResultText(result));
}

/* Prints the reply frame that arrived, or notes that none did. A transaction that fails before
 * it has a reply leaves the length as the capacity it was given; every reply these commands get
 * is far shorter, so such a length shows that no reply was stored. */
static void printReply(int result, const unsigned char* reply, int replyLength, int capacity) {
    if (replyLength > 0 && replyLength < capacity) {
        printHex("reply", reply, replyLength);
    } else {
        printf("  reply    (no complete reply)\n");
    }
    printResult(result);
}

static int runNodeTransactions(int handle) {
    static const unsigned char clock[7] = {0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09};
    unsigned char reply[kReplyCapacity + 1] = {0};
    int replyLength;
    int failures = 0;
    int result;

    printf("\nqelHWReadCommand: node %d, command %d (read the clock)\n", kNode, kNodeClock);
    replyLength = kReplyCapacity;
    result = qelHWReadCommand(handle, kNode, kNodeClock, NULL, 0, reply, &replyLength, kTimeoutMs);
    printReply(result, reply, replyLength, kReplyCapacity);
    failures += result != CYNOR_OK;

    printf("\nqelHWWriteCommand: node %d, command %d (set the clock)\n", kNode, kNodeClock);
    printHex("payload", clock, (int)sizeof clock);
    replyLength = kReplyCapacity;
    result = qelHWWriteCommand(handle, kNode, kNodeClock, clock, (int)sizeof clock, reply,
                               &replyLength, kTimeoutMs);
    printReply(result, reply, replyLength, kReplyCapacity);
    failures += result != CYNOR_OK;

    printf("\nqelPollingCommand: node %d, command %d (poll the log)\n", kNode, kNodeLogPolling);
    replyLength = kReplyCapacity;
    result = qelPollingCommand(handle, kNode, kNodeLogPolling, reply, &replyLength, kTimeoutMs);
    printReply(result, reply, replyLength, kReplyCapacity);
    failures += result != CYNOR_OK;
    return failures;
}

static int runGcuSet(int handle, int command, const char* what) {
    unsigned char reply[kReplyCapacity + 1] = {0};
    int replyLength = kReplyCapacity;
    int errorDetail = 0;
    int result;
    printf("\nvqQEL412Set: unit %d, command %d (%s)\n", kGcuId, command, what);
    result = vqQEL412Set(handle, command, NULL, 0, reply, &replyLength, &errorDetail, kTimeoutMs);
    printReply(result, reply, replyLength, kReplyCapacity);
    if (result == CYNOR_E_STATUS1_OR_BAD_NAME) printf("  detail   %d\n", errorDetail);
    return result != CYNOR_OK;
}

static int runGcuTransactions(int handle) {
    unsigned char reply[kReplyCapacity + 1] = {0};
    int replyLength;
    int errorDetail = 0;
    int failures = 0;
    int result;

    vqSetGcuID(kGcuId);
    failures += runGcuSet(handle, kGcuGetInfo, "terminal information");
    failures += runGcuSet(handle, kGcuReadClock, "read the clock");

    printf("\nvqQEL412PollingCommand: unit %d, command %d (poll events)\n", kGcuId,
           kGcuEventPolling);
    replyLength = kReplyCapacity;
    result = vqQEL412PollingCommand(handle, kGcuEventPolling, reply, &replyLength, &errorDetail,
                                    kTimeoutMs);
    printReply(result, reply, replyLength, kReplyCapacity);
    failures += result != CYNOR_OK;
    return failures;
}

int main(int argc, char** argv) {
    char serialName[16];
    int tcpPort;
    int tcpHandle = 0;
    int serialHandle = 0;
    int failures = 0;
    int result;

    /* Line by line, so that the output interleaves in order with other programs' output. */
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (argc != 3) {
        fprintf(stderr, "usage: %s TCP_PORT SERIAL_DEVICE\n", argv[0]);
        return 2;
    }
    tcpPort = atoi(argv[1]);
    snprintf(serialName, sizeof serialName, "COM%d", kSerialPortNumber);

    result = CYNORMapSerialPort(kSerialPortNumber, argv[2]);
    printf("CYNORMapSerialPort(%d, \"%s\"): %d: %s\n", kSerialPortNumber, argv[2], result,
           CYNORResultText(result));

    printf("\n== node-addressed terminal over TCP 127.0.0.1:%d\n", tcpPort);
    result = qelOpenChannel(&tcpHandle, "127.0.0.1", tcpPort);
    printf("qelOpenChannel(\"127.0.0.1\", %d): handle %d, %d: %s\n", tcpPort, tcpHandle, result,
           CYNORResultText(result));
    if (result == CYNOR_OK) {
        failures += runNodeTransactions(tcpHandle);
        result = qelCloseChannel(tcpHandle);
        printf("\nqelCloseChannel(%d): %d: %s\n", tcpHandle, result, CYNORResultText(result));
    } else {
        ++failures;
    }

    printf("\n== GCU-addressed terminal over serial port %s (%s)\n", serialName, argv[2]);
    result = vqOpenChannel(&serialHandle, serialName, kSerialSpeed);
    printf("vqOpenChannel(\"%s\", %d): handle %d, %d: %s\n", serialName, kSerialSpeed, serialHandle,
           result, CYNORResultText(result));
    if (result == CYNOR_OK) {
        failures += runGcuTransactions(serialHandle);
        result = vqCloseChannel(serialHandle);
        printf("\nvqCloseChannel(%d): %d: %s\n", serialHandle, result, CYNORResultText(result));
    } else {
        ++failures;
    }

    printf("\n%d transaction(s) or channel(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
