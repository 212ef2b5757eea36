/*
 * CYNOR: communication with access-control and time-attendance terminals.
 *
 * Plain C interface of the shared library (cynor.dll on Windows, libcynor.so on Linux).
 * Every function returns a result code: CYNOR_OK (0) on success, one of the CYNOR_E_* codes
 * below otherwise, or, from any command that purges a serial port, the operating system's
 * error number when that purge fails.
 *
 * Conventions shared by every export:
 *   - A channel handle names an open channel by its low 16 bits: serial channels 1 to 127,
 *     TCP channels 257 to 1279.
 *   - A time-out argument is the number of milliseconds each read of a reply may wait;
 *     values below 10 are raised to 10.
 *   - A reply-length argument is the capacity of the caller's buffer on the way in (below 1
 *     means the transaction's default) and the number of bytes received on the way out. A
 *     reply buffer holds one byte more than its capacity.
 *   - errorDetail is written only when a GCU-addressed terminal answers with status 1.
 *   - Output pointers that a host passes as NULL are not written.
 */
#ifndef CYNOR_H
#define CYNOR_H

/* Version of this header; CYNORVersion() gives the library's. */
#define CYNOR_VERSION_MAJOR 0
#define CYNOR_VERSION_MINOR 2
#define CYNOR_VERSION_PATCH 0
#define CYNOR_VERSION_STRING "0.2.0"
#define CYNOR_VERSION_NUMBER \
    (CYNOR_VERSION_MAJOR * 10000 + CYNOR_VERSION_MINOR * 100 + CYNOR_VERSION_PATCH)

/* Calling convention: __stdcall for the 32-bit Windows DLL, the platform default elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define CYNOR_CALL __stdcall
#else
#define CYNOR_CALL
#endif

/* Export marker. The Windows DLL exports through its module-definition file, so the header
 * only marks imports there; on ELF platforms the library is built with hidden visibility and
 * this marks what it exports. */
#if defined(_WIN32)
#if defined(CYNOR_BUILDING_LIBRARY)
#define CYNOR_API
#else
#define CYNOR_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define CYNOR_API __attribute__((visibility("default")))
#else
#define CYNOR_API
#endif

/* Exports never throw: C++ hosts see them as noexcept. */
#ifdef __cplusplus
#define CYNOR_NOTHROW noexcept
#else
#define CYNOR_NOTHROW
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ----------------------------------------------------------------------- */

enum CYNORResultCode {
    CYNOR_OK = 0,
    /* The terminal answered with status 1; also: a serial port name has no digit after "COM",
     * or an address text or argument is out of range. */
    CYNOR_E_STATUS1_OR_BAD_NAME = 1001,
    /* A read or write could not be started or completed, closing failed, or a TCP connection
     * could not be set up. */
    CYNOR_E_IO_FAILED = 1002,
    /* The reply is shorter than 13 bytes, or a raw read or write moved no byte. */
    CYNOR_E_SHORT_REPLY = 1003,
    /* The channel handle names no open channel. */
    CYNOR_E_BAD_HANDLE = 1004,
    /* The reply's last byte is not the end byte 0x03. */
    CYNOR_E_NO_END_BYTE = 1005,
    /* The reply's CRC never matched, or the terminal answered with status 2. */
    CYNOR_E_CRC_OR_STATUS2 = 1006,
    /* The terminal answered with status 3. */
    CYNOR_E_STATUS3 = 1007,
    /* The terminal answered with status 4. */
    CYNOR_E_STATUS4 = 1008,
    /* The payload is too long for its frame, or its length is negative. */
    CYNOR_E_PAYLOAD_TOO_LONG = 1009,
    /* The reply carries fewer data bytes than the command needs. */
    CYNOR_E_REPLY_DATA_SHORT = 1010,
    /* The binary input file of a text conversion cannot be opened or read. */
    CYNOR_E_INPUT_FILE = 1023,
    /* The wait for a read, a write or a connection timed out. */
    CYNOR_E_TIMEOUT = 1025,
    /* The wait for a read, a write or a connection failed. */
    CYNOR_E_WAIT_FAILED = 1026,
    /* A user identifier is longer than its field. */
    CYNOR_E_USER_ID_TOO_LONG = 1101,
    /* A user name is longer than its field. */
    CYNOR_E_USER_NAME_TOO_LONG = 1102,
    /* The registry mutex could not be owned within 100 000 ms. */
    CYNOR_E_MUTEX_TIMEOUT = 1125,
    /* The registry mutex could not be released. */
    CYNOR_E_MUTEX_RELEASE = 1126,
    /* The serial port could not be opened, the TCP socket could not be created, or the
     * channel table is full. */
    CYNOR_E_OPEN_FAILED = 1201,
    /* The terminal closed a new TCP connection at once (open mode 2). */
    CYNOR_E_PEER_CLOSED = 1202,
    /* The TCP socket could not be bound to the local address. */
    CYNOR_E_BIND_FAILED = 1203,
    /* A serial read brought no byte in four attempts or a serial write pass sent none; also:
     * a master fingerprint reply is too short. */
    CYNOR_E_NO_DATA = 2225
};

/* A short English meaning of a result code; never NULL. Codes outside the table are described
 * as operating-system error numbers. */
CYNOR_API const char* CYNOR_CALL CYNORResultText(int code) CYNOR_NOTHROW;

/* The cause of the last failure of an export on the calling thread, in words (for example
 * "connect to 127.0.0.1:4001: connection refused"); "" after an export that succeeded. The text
 * stays valid until the calling thread's next export call; never NULL. */
CYNOR_API const char* CYNOR_CALL CYNORLastErrorText(void) CYNOR_NOTHROW;

/* The library's version, "MAJOR.MINOR.PATCH"; compare with CYNOR_VERSION_STRING. */
CYNOR_API const char* CYNOR_CALL CYNORVersion(void) CYNOR_NOTHROW;

/* ---- Record layouts ------------------------------------------------------------------- */

#pragma pack(push, 1)

/* One transaction-log entry as text (node-addressed terminals), 60 bytes. */
typedef struct CYNORTextLogRecord {
    int Code;          /* 1 to 4 */
    int Flag;          /* 0 or 1 */
    char DateTime[20]; /* "20YY/MM/DD hh:mm:ss", then zero bytes */
    char Card[20];     /* compressed: digit text; uncompressed: raw card bytes; zero-filled */
    char Node[10];     /* node number as four upper-case hexadecimal digits */
    char Reserved[2];  /* zero */
} CYNORTextLogRecord;

/* One user as a host hands it to the GCU-addressed user upload, 34 bytes. */
typedef struct CYNORUserInputRecord {
    char Id[16];                /* identifier text, ended by a NUL */
    unsigned char UserValue[2]; /* sent unchanged, in this order */
    char Name[16];              /* name text, ended by a NUL */
} CYNORUserInputRecord;

/* One event of a GCU-addressed terminal as the event polling decodes it, 41 bytes. */
typedef struct CYNOREventRecord {
    char Date[9];           /* "20yymmdd" and a NUL */
    char Reserved1;         /* not written: keeps the caller's value */
    char Time[7];           /* "hhmmss" and a NUL */
    char Reserved2[3];      /* not written: keep the caller's values */
    unsigned char FlagBit;  /* 0 or 1 */
    unsigned char FlagLow;  /* 0-7 (QEL412), 0-3 (QEL437) */
    unsigned char FlagHigh; /* 0-15 (QEL412), 0-1 (QEL437) */
    unsigned char CodeA;    /* 0-15 (QEL412), 0-255 (QEL437) */
    unsigned char CodeB;    /* 0-15 (QEL412), 0-255 (QEL437) */
    char Text[16];          /* the event text and its NUL, at most 15 characters */
} CYNOREventRecord;

/* A fingerprint template of the first form, 122 bytes. */
typedef struct CYNORFingerprintTemplate {
    unsigned char Data[120];
    unsigned char Value[2]; /* 16-bit value, low byte first, carried unchanged */
} CYNORFingerprintTemplate;

/* A fingerprint template of the second form (and the master fingerprint), 386 bytes. */
typedef struct CYNORFingerprintTemplate2 {
    unsigned char Data[384];
    unsigned char Value[2]; /* 16-bit value, low byte first, carried unchanged */
} CYNORFingerprintTemplate2;

/* A user with two first-form templates, as a host hands it to the upload, 278 bytes. Its first
 * 34 bytes have the layout of a CYNORUserInputRecord. */
typedef struct CYNORFingerprintUserRecord {
    char Id[16];                /* identifier text, ended by a NUL */
    unsigned char UserValue[2]; /* sent unchanged, in this order */
    char Name[16];              /* name text, ended by a NUL */
    CYNORFingerprintTemplate First;
    CYNORFingerprintTemplate Second;
} CYNORFingerprintUserRecord;

/* A user with two second-form templates, 806 bytes; also the record of the 527 upload. */
typedef struct CYNORFingerprintUserRecord2 {
    char Id[16];                /* identifier text, ended by a NUL */
    unsigned char UserValue[2]; /* sent unchanged, in this order */
    char Name[16];              /* name text, ended by a NUL */
    CYNORFingerprintTemplate2 First;
    CYNORFingerprintTemplate2 Second;
} CYNORFingerprintUserRecord2;

#pragma pack(pop)

typedef char CYNOR_TextLogRecord_is_60_bytes[(sizeof(CYNORTextLogRecord) == 60) ? 1 : -1];
typedef char CYNOR_UserInputRecord_is_34_bytes[(sizeof(CYNORUserInputRecord) == 34) ? 1 : -1];
typedef char CYNOR_EventRecord_is_41_bytes[(sizeof(CYNOREventRecord) == 41) ? 1 : -1];
typedef char
    CYNOR_FingerprintTemplate_is_122_bytes[(sizeof(CYNORFingerprintTemplate) == 122) ? 1 : -1];
typedef char
    CYNOR_FingerprintTemplate2_is_386_bytes[(sizeof(CYNORFingerprintTemplate2) == 386) ? 1 : -1];
typedef char
    CYNOR_FingerprintUserRecord_is_278_bytes[(sizeof(CYNORFingerprintUserRecord) == 278) ? 1 : -1];
typedef char CYNOR_FingerprintUserRecord2_is_806_bytes[(sizeof(CYNORFingerprintUserRecord2) == 806)
                                                           ? 1
                                                           : -1];

/* ---- Tracing -------------------------------------------------------------------------- */

/* Direction of a traced piece of bytes. */
#define CYNOR_TRACE_WRITTEN 1 /* a frame (or raw bytes) written to the channel */
#define CYNOR_TRACE_READ 2    /* a piece of a reply (or raw bytes) read from the channel */

/* Receives every piece of bytes the library writes to or reads from a channel: the channel
 * handle, the direction, the bytes and a monotonic time in microseconds. It runs on the thread
 * that moves the bytes, must not keep the bytes pointer, and must not call
 * CYNORSetTraceCallback. */
typedef void(CYNOR_CALL* CYNORTraceCallback)(void* context, int handle, int direction,
                                             const unsigned char* bytes, int length,
                                             unsigned long long timeMicroseconds);

/* Sets (or, with NULL, removes) the trace callback of the process; off at load, when the library
 * traces nothing and prints nothing. Safe from any thread: once it returns, the previous
 * callback is no longer running and is not called again. Returns 0, or 1001 when called from
 * inside a trace callback. */
CYNOR_API int CYNOR_CALL CYNORSetTraceCallback(CYNORTraceCallback callback,
                                               void* context) CYNOR_NOTHROW;

/* ---- Channels: open, close ------------------------------------------------------------- */

/* address: "COMn" (any case) opens serial port n at baudRateOrPort bits per second; any other
 * text is a dotted IPv4 address and baudRateOrPort the terminal's TCP port. TCP connects with a
 * 5000 ms time-out. */
CYNOR_API int CYNOR_CALL CYNOROpenChannel(int* handle, const char* address,
                                          int baudRateOrPort) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelOpenChannel(int* handle, const char* address,
                                        int baudRateOrPort) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqOpenChannel(int* handle, const char* address,
                                       int baudRateOrPort) CYNOR_NOTHROW;
/* mode 2 adds a 1000 ms probe for a terminal that drops new connections; localPort above 128
 * binds the socket to localAddress:localPort first. */
CYNOR_API int CYNOR_CALL vqOpenChannelEX2(int* handle, const char* address, int baudRateOrPort,
                                          int mode, const char* localAddress, int localPort,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;

/* Closes after a 100 ms pause. */
CYNOR_API int CYNOR_CALL CYNORCloseChannel(int handle) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelCloseChannel(int handle) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqCloseChannel(int handle) CYNOR_NOTHROW;

/* Linux: maps "COMn" (n from 1 to 255) to a device path such as /dev/ttyUSB0 or a
 * pseudo-terminal; NULL or "" removes the mapping (COMn then opens /dev/ttyS(n-1)).
 * Windows: COMn always names the device \\.\COMn; the call maps nothing and returns 0.
 * Returns 0, or 1001 for a number out of range or a path that is too long. */
CYNOR_API int CYNOR_CALL CYNORMapSerialPort(int comNumber, const char* devicePath) CYNOR_NOTHROW;

/* ---- Channels: raw bytes --------------------------------------------------------------- */

/* *length: maximum to read on entry (0 or less: 65530), bytes read on return; buffer holds
 * *length + 1 bytes (a NUL follows the data). */
CYNOR_API int CYNOR_CALL CYNORReadData(int handle, unsigned char* buffer, int* length,
                                       unsigned int timeoutMs) CYNOR_NOTHROW;
/* As CYNORReadData with a default maximum of 276; *length is 0 after any failure. */
CYNOR_API int CYNOR_CALL qelReadData(int handle, unsigned char* buffer, int* length,
                                     unsigned int timeoutMs) CYNOR_NOTHROW;
/* Writes length bytes with a 3000 ms time-out; the fifth argument is not used. */
CYNOR_API int CYNOR_CALL CYNORWriteData(int handle, const unsigned char* buffer, int length,
                                        int* written, int reserved) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelWriteData(int handle, const unsigned char* buffer, int length,
                                      int* written, int reserved) CYNOR_NOTHROW;
/* Discards a serial port's pending input and output; does nothing on TCP. */
CYNOR_API int CYNOR_CALL CYNORClearBuffer(int handle) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelClearBuffer(int handle) CYNOR_NOTHROW;

/* ---- Node-addressed transactions ------------------------------------------------------- */

CYNOR_API int CYNOR_CALL qelHWReadCommand(int handle, int node, int command,
                                          const unsigned char* data, int dataLength,
                                          unsigned char* reply, int* replyLength,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelHWWriteCommand(int handle, int node, int command,
                                           const unsigned char* data, int dataLength,
                                           unsigned char* reply, int* replyLength,
                                           unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelPollingCommand(int handle, int node, int command, unsigned char* reply,
                                           int* replyLength, unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelHWReadCommandEX(int handle, int node, int command,
                                            const unsigned char* data, int dataLength,
                                            unsigned char* out, int* outLength,
                                            unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelRestart(int handle, int node, unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- GCU-addressed transactions -------------------------------------------------------- */

CYNOR_API int CYNOR_CALL vqSetGcuID(int id) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412Set(int handle, int command, const unsigned char* payload,
                                     int payloadLength, unsigned char* reply, int* replyLength,
                                     int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;
/* reply must hold 2049 bytes. */
CYNOR_API int CYNOR_CALL vqQEL412Dump(int handle, const unsigned char* payload, int payloadLength,
                                      unsigned char* reply, int* replyLength, int* errorDetail,
                                      unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412PollingCommand(int handle, int command, unsigned char* reply,
                                                int* replyLength, int* errorDetail,
                                                unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- Node-addressed commands: clock, memory, version, maintenance ---------------------- */

/* dateText: 10 bytes ("20YYMMDDW"; 11 when the weekday byte is 0x10 or more), timeText: 7
 * bytes ("hhmmss"). */
CYNOR_API int CYNOR_CALL qelGetDateTime(int handle, int node, char* dateText, char* timeText,
                                        unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelSetDateTime(int handle, int node, const char* dateText,
                                        const char* timeText, unsigned int timeoutMs) CYNOR_NOTHROW;
/* out: at least 254 bytes; count 1 to 256. */
CYNOR_API int CYNOR_CALL qelGetMemoryData(int handle, int node, unsigned char* out, int* outLength,
                                          int address, int count,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelSetMemoryData(int handle, int node, const unsigned char* data,
                                          int address, int count,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;
/* version: 10 bytes, no NUL. */
CYNOR_API int CYNOR_CALL qelGetVersion(int handle, int node, char* version,
                                       int reserved) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelEraseFlash(int handle, int node, unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelDeleteAllLog(int handle, int node,
                                         unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelDeleteAllCard(int handle, int node,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelRestartSet(int handle, int node, unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- Node-addressed commands: card list ------------------------------------------------ */

CYNOR_API int CYNOR_CALL qelAddCard(int handle, int node, const unsigned char* card, int cardLength,
                                    unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelDelCard(int handle, int node, const unsigned char* card, int cardLength,
                                    unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelAddZCard(int handle, int node, const char* digits, int digitCount,
                                     unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelDelZCard(int handle, int node, const char* digits, int digitCount,
                                     unsigned int timeoutMs) CYNOR_NOTHROW;
/* out: at least 304 bytes. */
CYNOR_API int CYNOR_CALL qelGetCardData(int handle, int node, unsigned char* out, int* outLength,
                                        int address, int reserved,
                                        unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- Node-addressed commands: transaction log ------------------------------------------ */

/* compress: 1 for compressed card numbers, any other value for raw card bytes. */
CYNOR_API int CYNOR_CALL qelPolling(int handle, int node, int command, CYNORTextLogRecord* records,
                                    int* count, int compress, unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelPollingCompress(int handle, int node, int command,
                                            CYNORTextLogRecord* records, int* count,
                                            unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelPollingUnCompress(int handle, int node, int command,
                                              CYNORTextLogRecord* records, int* count,
                                              unsigned int timeoutMs) CYNOR_NOTHROW;
/* out: at least 704 bytes. */
CYNOR_API int CYNOR_CALL qelGetLogData(int handle, int node, unsigned char* out, int* outLength,
                                       int address, int reserved,
                                       unsigned int timeoutMs) CYNOR_NOTHROW;
/* Exported as _qelGetLogRecordCall@44 by the Windows DLLs. records: 59 (compressed) or
 * 38 (uncompressed); carryOut: at least 18 bytes, may be carryIn itself. */
CYNOR_API int CYNOR_CALL qelGetLogRecordCall(int handle, int node, int address,
                                             CYNORTextLogRecord* records, int* count, int compress,
                                             const unsigned char* carryIn, int carryInLength,
                                             unsigned char* carryOut, int* carryOutLength,
                                             unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL qelGetLogRecord(int handle, int node, int address,
                                         CYNORTextLogRecord* records, int* count, int compress,
                                         unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- GCU-addressed commands: configuration --------------------------------------------- */

/* parameterBlock: 10 bytes. */
CYNOR_API int CYNOR_CALL vqQEL412ReadParameter(int handle, unsigned char* parameterBlock,
                                               int* dataCount, int* errorDetail,
                                               unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412WriteParameter(int handle, const unsigned char* data,
                                                int dataLength, int* errorDetail,
                                                unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412Initial(int handle, int value, int* errorDetail,
                                         unsigned int timeoutMs) CYNOR_NOTHROW;
/* info: 16 bytes. */
CYNOR_API int CYNOR_CALL vqQEL412GetInfo(int handle, unsigned char* info, int* dataCount,
                                         int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412SetEEPROM(int handle, const unsigned char* data, int dataLength,
                                           int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;
/* out: 255 bytes. */
CYNOR_API int CYNOR_CALL vqQEL412ReadEEPROM(int handle, const unsigned char* request,
                                            int requestLength, unsigned char* out, int* outLength,
                                            int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412WriteTime(int handle, const char* dateText, const char* timeText,
                                           int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;
/* dateText: at least 11 bytes (12 when the weekday byte is 0x10 or more); timeText: 7. */
CYNOR_API int CYNOR_CALL vqQEL412ReadTime(int handle, char* dateText, char* timeText,
                                          int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412SetMifareReader(int handle, const unsigned char* data,
                                                 int dataLength, int* errorDetail,
                                                 unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412WriteSRAM(int handle, int address, const unsigned char* data,
                                           int dataLength, int* errorDetail,
                                           unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412RemoteOpen(int handle, int reserved, int* errorDetail,
                                            unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- GCU-addressed commands: tables ---------------------------------------------------- */

/* data: at least 265 bytes. */
CYNOR_API int CYNOR_CALL vqQEL412ReadTable(int handle, int tableType, unsigned char* data,
                                           int* dataLength, int* errorDetail,
                                           unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412ReadTableEx(int handle, int tableType, unsigned char* data,
                                             int* dataLength, int* errorDetail,
                                             unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412WriteTable(int handle, int tableType, const unsigned char* data,
                                            int dataLength, int* errorDetail,
                                            unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412WriteTableEx(int handle, int tableType, const unsigned char* data,
                                              int dataLength, int* errorDetail,
                                              unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- GCU-addressed commands: user records ---------------------------------------------- */

CYNOR_API int CYNOR_CALL vqQEL412InsertMultiUserRecord(int handle, int idFieldLength,
                                                       int nameFieldLength, int count,
                                                       const CYNORUserInputRecord* users,
                                                       int* errorDetail,
                                                       unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412DeleteUserRecord(int handle, int dataLength,
                                                  const unsigned char* data, int* errorDetail,
                                                  unsigned int timeoutMs) CYNOR_NOTHROW;
/* out: 255 bytes. */
CYNOR_API int CYNOR_CALL vqQEL412QueryUserRecord(int handle, int dataLength,
                                                 const unsigned char* data, unsigned char* out,
                                                 int* outLength, int* errorDetail,
                                                 unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412DeleteAllUserRecord(int handle, int* errorDetail,
                                                     unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- GCU-addressed commands: events --------------------------------------------------- */

/* One polling exchange; the events of the reply decoded into records, which must hold one record
 * per event the reply announces (up to 255). */
CYNOR_API int CYNOR_CALL vqQEL412PollingData(int handle, int command, CYNOREventRecord* records,
                                             int* count, int* errorDetail,
                                             unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL437PollingData(int handle, int command, CYNOREventRecord* records,
                                             int* count, int* errorDetail,
                                             unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- GCU-addressed commands: fingerprint templates ------------------------------------- */

CYNOR_API int CYNOR_CALL
vqQEL412InsertMultiUserFingerPrinter(int handle, int idFieldLength, int nameFieldLength, int count,
                                     const CYNORFingerprintUserRecord* records, int* errorDetail,
                                     unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL
vqQEL412InsertMultiUserFingerPrinter2(int handle, int idFieldLength, int nameFieldLength, int count,
                                      const CYNORFingerprintUserRecord2* records, int* errorDetail,
                                      unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL
vqQEL412InsertMultiUserFingerPrinter527(int handle, int idFieldLength, int nameFieldLength,
                                        int count, const CYNORFingerprintUserRecord2* records,
                                        int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412QueryUserFingerPrinter(int handle, int keyLength,
                                                        const unsigned char* key,
                                                        CYNORFingerprintTemplate* firstTemplate,
                                                        CYNORFingerprintTemplate* secondTemplate,
                                                        int* recordSizeOut, int* errorDetail,
                                                        unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412QueryUserFingerPrinter2(int handle, int keyLength,
                                                         const unsigned char* key,
                                                         CYNORFingerprintTemplate2* firstTemplate,
                                                         CYNORFingerprintTemplate2* secondTemplate,
                                                         int* recordSizeOut, int* errorDetail,
                                                         unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412QueryMasterFP(int handle, CYNORFingerprintTemplate2* firstTemplate,
                                               CYNORFingerprintTemplate2* secondTemplate,
                                               int* errorDetail,
                                               unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412UpdateMasterFP(int handle,
                                                const CYNORFingerprintTemplate2* firstTemplate,
                                                const CYNORFingerprintTemplate2* secondTemplate,
                                                int* errorDetail,
                                                unsigned int timeoutMs) CYNOR_NOTHROW;
/* info: 16 bytes. */
CYNOR_API int CYNOR_CALL vqQEL412GetFPInfo(int handle, unsigned char* info, int* dataCount,
                                           int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;
/* replyData: 255 bytes. */
CYNOR_API int CYNOR_CALL vqQEL412FPCMD(int handle, const unsigned char* commandBytes,
                                       int commandLength, unsigned char* replyData,
                                       int* replyDataLength, int* errorDetail,
                                       unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- GCU-addressed commands: dumps and text conversion --------------------------------- */

CYNOR_API int CYNOR_CALL vqQEL412DumpFile(int handle, const char* fileName, int* errorDetail,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412DumpLegalCard(int handle, const char* fileName, int* errorDetail,
                                               unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412DumpEventLog(int handle, const char* fileName, int* errorDetail,
                                              unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412BinToTxt(int handle, const char* binFileName,
                                          const char* textFileName, int* errorDetail,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL vqQEL412BinToTxt2(int handle, const char* binFileName,
                                           const char* textFileName, int* errorDetail,
                                           unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- Sample exports -------------------------------------------------------------------- */

CYNOR_API int CYNOR_CALL fnCYNOR(void) CYNOR_NOTHROW;
CYNOR_API int CYNOR_CALL fnQEL4(void) CYNOR_NOTHROW;
CYNOR_API extern int nCYNOR;
CYNOR_API extern int nQEL4;

#ifdef __cplusplus
} /* extern "C" */

/* Empty sample classes; their constructors and assignment operators are exported. */
class CYNOR_API CCYNOR {
public:
    CCYNOR();
    CCYNOR& operator=(const CCYNOR& other);
};

class CYNOR_API CQEL4 {
public:
    CQEL4();
    CQEL4& operator=(const CQEL4& other);
};
#endif

#endif /* CYNOR_H */
