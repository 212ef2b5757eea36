/**
 * @file cynor.h
 * @brief CYNOR: communication with access-control and time-attendance terminals, plain C
 *        interface of the shared library.
 *
 * The library is `cynor.dll` on Windows (a 32-bit `__stdcall` DLL and a 64-bit one) and
 * `libcynor.so` on Linux. This header declares every function it exports, the result codes they
 * return, the record layouts they fill and the macros that select the calling convention. It
 * compiles as C99 and as C++ (and as C89 where the compiler accepts `unsigned long long`); in
 * C++ every function is `noexcept`.
 *
 * A host opens a channel (a serial port or a TCP connection to a terminal), passes the handle it
 * receives to the commands, and closes the channel at the end. Every function that talks to a
 * terminal runs one or two synchronous request/reply exchanges on the calling thread and returns
 * an integer result code: #CYNOR_OK (0) on success, one of the other #CYNORResultCode values, or,
 * from any function that purges a serial port first, the operating system's error number when
 * that purge fails.
 *
 * The pages @ref conventions, @ref threads and @ref results hold what every export shares; each
 * function's own documentation says what it sends, what it writes and what it returns.
 */

/**
 * @mainpage CYNOR reference
 *
 * CYNOR talks to two families of access-control and time-attendance terminals over serial
 * lines and TCP connections. A host loads the shared library and calls plain C functions
 * declared in cynor.h.
 *
 * - **Channels** (@ref channels, @ref raw): CYNOROpenChannel() (also qelOpenChannel() and
 *   vqOpenChannel()) opens a serial port named `"COMn"` or a TCP connection to a dotted IPv4
 *   address and gives a channel handle; vqOpenChannelEX2() adds a local bind, a connect
 *   time-out and a probe for terminals that drop new connections; CYNORCloseChannel() closes.
 *   The raw functions CYNORReadData(), CYNORWriteData() and CYNORClearBuffer() move bytes for
 *   hosts that speak to terminals themselves.
 * - **Channel options** (@ref channel_options): CYNORSetChannelOption() gives one channel its
 *   own GCU unit address and reply-driven pacing; CYNORGetChannelOption() reads them back.
 * - **Node-addressed terminals** (`qel` functions, @ref node_transactions, @ref node_commands):
 *   every call names the terminal by an 8-bit node number. Raw read, write and polling
 *   transactions, and commands for the clock, memory, version, maintenance, card list and
 *   transaction log.
 * - **GCU-addressed terminals** (`vq` functions, @ref gcu_transactions and the groups after
 *   it): the 16-bit unit address is set once with vqSetGcuID(). Raw set, dump and polling
 *   transactions, and commands for configuration, clock, EEPROM, SRAM, tables, user records,
 *   events, fingerprint templates, dumps of the terminal's stores to files and the conversion
 *   of dumped logs to text.
 * - **Library** (@ref library, @ref tracing): result codes and their texts, the calling
 *   thread's last failure in words, the version, and a trace callback that sees every byte on
 *   every channel.
 *
 * Read @ref conventions first: time-outs, reply-length arguments, buffer sizes and what is
 * written on failure follow the same rules everywhere. @ref threads says what may run at once.
 * @ref results lists the result codes, and #CYNORResultCode gives each one's full meaning.
 *
 * A minimal host:
 * @code
 * #include <stdio.h>
 * #include <cynor.h>
 *
 * int main(void) {
 *     int h;
 *     char date[CYNOR_DATE_TEXT_SIZE], time[CYNOR_TIME_TEXT_SIZE];
 *     if (qelOpenChannel(&h, "192.168.1.50", 4001) != CYNOR_OK) {   // or "COM3", 115200
 *         printf("open: %s\n", CYNORLastErrorText());
 *         return 1;
 *     }
 *     int rc = qelGetDateTime(h, 1, date, time, 1000);   // node 1, 1000 ms per read
 *     if (rc == CYNOR_OK)                                 // outputs are written only on success
 *         printf("%s %s\n", date, time);
 *     else
 *         printf("clock: %s (%s)\n", CYNORResultText(rc), CYNORLastErrorText());
 *     qelCloseChannel(h);
 *     return rc == CYNOR_OK ? 0 : 1;
 * }
 * @endcode
 */

/**
 * @page conventions Conventions
 *
 * Rules that every export follows unless its own documentation says otherwise.
 *
 * @section conv_arguments Arguments
 *
 * Every argument is a 32-bit integer or a pointer (one 32-bit word each on 32-bit Windows). A
 * function that talks to a terminal takes the channel handle first, then its inputs, then its
 * outputs, then (GCU-addressed commands) `errorDetail` and last the time-out. Where a byte
 * string and its length are both passed their order differs between functions; each one's
 * parameter list gives it. Node numbers, command bytes and similar small values are taken from
 * the low 8 bits of their argument, addresses from the low 16 bits, unless stated otherwise.
 *
 * @section conv_timeouts Time-outs
 *
 * - A `timeoutMs` argument is the number of milliseconds **each read** of a reply may wait, not
 *   a bound on the whole call; values below 10 are raised to 10. A transaction may read several
 *   times and also sleeps fixed protocol pauses (10 ms after the purge, 100 or 200 ms after the
 *   write, 50 to 300 ms between the pieces of a reply), so a call lasts longer than its
 *   time-out.
 * - Writes always wait up to 3000 ms, whatever the time-out argument.
 * - The connect time-out of vqOpenChannelEX2() is used as given (the three-argument opens use
 *   5000 ms). qelGetVersion() always waits 1000 ms per read; the text conversions
 *   vqQEL412BinToTxt() and vqQEL412BinToTxt2() ignore their time-out and wait 5000 ms.
 *
 * @section conv_replies Reply lengths and buffers
 *
 * - A reply-length argument (`replyLength`) is read and written: on the way in it is the
 *   capacity of the caller's buffer, and a value below 1 selects the transaction's default; on
 *   the way out it is the number of bytes received. Each transaction says exactly when it
 *   writes the value back, since some write it also when a later check fails.
 * - A reply buffer must hold its **capacity plus one** byte: a channel read stores a NUL byte
 *   right after the bytes it received. The defaults are 276 bytes (node-addressed read and
 *   write), 256 (node-addressed polling), 65535 (GCU-addressed set and polling) and, for the raw
 *   reads, 65530 (CYNORReadData()) or 276 (qelReadData()).
 * - Every buffer size a function's documentation gives for an output is the most it writes
 *   there.
 * - The library trusts a capacity the caller states and never writes beyond it (plus the NUL);
 *   it cannot check the real size of a caller's buffer.
 * - **Only what a reply carries is handed out.** A count or length field of a reply (a
 *   node-addressed reply's length byte, byte 9 of a short GCU-addressed reply, the card length a
 *   log entry declares) that names more data than the frame carries is cut at the data the frame
 *   carries, that is at its CRC: every count a function reports and every byte it copies by such
 *   a count are data of the received frame, never its CRC, its end byte or the zero fill of a
 *   buffer. A fixed-size output (a parameter or information block, a template, the clock bytes)
 *   takes 0 in the bytes the reply's data do not reach.
 *
 * @section conv_outputs Outputs and failures
 *
 * - Outputs are written only when the function returns 0, unless its documentation says
 *   otherwise (the raw transactions and the memory, card-memory and log reads write their
 *   lengths also on some failures, and say exactly when).
 * - `errorDetail` (GCU-addressed functions) is written only when the terminal answers with
 *   status 1 (result 1001): reply byte 10 plus 256 times reply byte 11. Any other result leaves
 *   it as it was.
 * - An output pointer passed as NULL is not written; the function still runs. The exceptions
 *   are the reply-length arguments of qelHWReadCommand(), qelHWWriteCommand(),
 *   qelPollingCommand(), vqQEL412Set() and vqQEL412PollingCommand() and the `length` argument
 *   of CYNORReadData() and qelReadData(): there the value is also an input, and NULL is
 *   refused with 1001 before any traffic.
 * - A NULL buffer that a function needs (an output buffer, a text input, or an input byte
 *   string with a positive length) gives 1001 before any traffic, and CYNORLastErrorText()
 *   names the argument as this header does: `` `reply` is NULL ``. An input byte string with
 *   length 0 is never read, so its pointer may be NULL.
 * - Every buffer size is also a macro of @ref sizes, such as #CYNOR_DATE_TEXT_SIZE.
 * - A negative length of a byte string the function sends gives 1009 before any traffic, as
 *   does a payload longer than its frame carries: 267 bytes for a node-addressed write frame; for
 * GCU-addressed frames the 16-bit length field allows 65534 payload bytes in a set request (it also
 * counts the command byte) and 65535 in a dump request, and every payload above 65540 bytes is
 * refused first.
 * - No function allocates memory that the caller frees; every buffer is the caller's or lives
 *   inside one call. Results travel only through the return value and the output pointers.
 * - Every function is `noexcept` in C++. An exception inside the library (in practice: memory
 *   ran out) never reaches the host: the function returns 1002 and CYNORLastErrorText() says
 *   what happened.
 * - Text outputs are NUL-terminated single-byte strings unless stated otherwise; the record
 *   layouts say which fields may hold no NUL.
 *
 * @section conv_exchange One exchange
 *
 * Every transaction first purges the channel (on a serial port this discards pending input and
 * output; on TCP it reads and drops the bytes already waiting on the connection, without
 * waiting for more), sleeps 10 ms, builds the request frame with the next
 * sequence number of its frame family, writes it, sleeps a fixed pause, reads the reply (in
 * further pieces where the transaction allows) and checks it: the CRC-16 where the transaction
 * checks it, a length of at least 13 bytes (1003), the end byte 0x03 (1005) and the terminal's
 * status byte 7: 0 and 5 to 255 succeed, 1 to 4 give 1001, 1006, 1007 and 1008. A failed purge
 * takes no sequence number. No exchange is retried as a whole: the caller decides whether to
 * retry, purge or close. A stray or oversized reply therefore spoils only the transaction it
 * arrives in: what is left of it is dropped by the next purge. On TCP only bytes that already
 * arrived are dropped, so bytes still on their way when the next transaction purges are read
 * as the start of its reply.
 */

/**
 * @page threads Threads and handles
 *
 * @section threads_handles Channel handles
 *
 * - A channel handle is an `int` that names an open channel by its **low 16 bits**: serial
 *   channels get 1 to 127, TCP channels 257 to 1279 (256 plus the slot). Every other value (0,
 *   128 to 256, 1280 and above once the high bits are dropped) names no channel, and a function
 *   given one returns 1004. A value such as 65537 names the same channel as 1.
 * - An open takes the **lowest free slot** of its table, and a slot freed by a close is reused
 *   by the very next open of its kind. A handle kept after its close may therefore name a newer
 *   channel, opened later by any thread of the process: forget a handle when you close it.
 * - At most 127 serial channels and 1023 TCP channels are open at once; one more open gives
 *   1201 and changes nothing.
 * - Channels still open when the library is unloaded are left as they are.
 *
 * @section threads_rules What may run at once
 *
 * - **One channel is used by one thread at a time**, its close included. Reads, writes and
 *   purges take no lock: two threads on one channel would mix their frames and replies, and a
 *   close must not overlap another thread's use of the channel.
 * - **Opens and closes may run on any threads at once.** Allocating and freeing a slot takes
 *   the registry mutex, which is named, so opens and closes in other processes that load the
 *   library wait for it too (for at most 100 000 ms: 1125). Each process has its own channel
 *   tables. On Linux the mutex is a lock file of the user's own: in
 *   `/run/user/<uid>/cynor-<uid>/` (root: `/run/cynor-0/`) when that folder is the user's own,
 *   in `/tmp/cynor-<uid>/` otherwise. When no lock file can be used (another user took the
 *   `/tmp` name first, say) every open still goes ahead, the processes of the user then no
 *   longer excluding each other; a folder no other user can write keeps that from happening.
 * - Different channels may be used from different threads at the same time; everything a
 *   transaction needs lives in the call.
 * - **Process-wide values:** the sequence counters of the frames (one for node-addressed frames,
 *   one for GCU-addressed frames, each shared by every channel and wrapping from 255 to 0) and
 *   the GCU unit address set by vqSetGcuID(). They are read and changed without a lock: two
 *   threads sending at the same moment may send the same sequence number (terminals do not
 *   compare it), and a change of the unit address applies to every later GCU-addressed frame on
 *   every channel.
 * - CYNORMapSerialPort() changes a process-wide table (Linux) and may be called from any
 *   thread; a mapping applies to opens that start after it.
 * - CYNORLastErrorText() is **per thread**: it describes the last failure of an export called
 *   on the calling thread.
 * - The trace callback (CYNORSetTraceCallback()) is process-wide and runs on the thread that
 *   moves the bytes; it may be set and removed from any thread.
 *
 * @section threads_library What the library does not do
 *
 * - It starts no threads: everything runs on the caller's thread, including every wait.
 * - It prints nothing, writes no log and shows no messages; failures are reported only by result
 *   codes and CYNORLastErrorText().
 * - It reads no configuration file, registry key or environment variable.
 *
 * @section threads_purge Purge failures
 *
 * Every transaction purges the channel first. When purging a serial port fails, the function
 * returns the operating system's error number for that failure, unchanged (Windows: the
 * `GetLastError` value; Linux: the `errno` value). Such a number can coincide with one of the
 * library's own codes (Windows error numbers run through the same range), so a purge failure may
 * read like a library result.
 */

/**
 * @page results Result codes
 *
 * Every function that talks to a terminal returns an `int` result code. 0 (#CYNOR_OK) is
 * success; the library's own failure codes are the values of #CYNORResultCode, each documented
 * there with its full meaning. Any other value is the operating system's error number from a
 * failed serial purge (see @ref threads_purge).
 *
 * CYNORResultText() gives a short English meaning of a code; CYNORLastErrorText() gives the
 * cause of the calling thread's last failure in words.
 *
 * | Code | Name | In short |
 * |---|---|---|
 * | 0 | #CYNOR_OK | success |
 * | 1001 | #CYNOR_E_STATUS1_OR_BAD_NAME | status 1; or an argument refused before any traffic |
 * | 1002 | #CYNOR_E_IO_FAILED | I/O, close or connection failed; no IPv4 address; memory |
 * | 1003 | #CYNOR_E_SHORT_REPLY | reply below 13 bytes; a raw read or write moved no byte |
 * | 1004 | #CYNOR_E_BAD_HANDLE | the handle names no open channel |
 * | 1005 | #CYNOR_E_NO_END_BYTE | the reply does not end with 0x03 |
 * | 1006 | #CYNOR_E_CRC_OR_STATUS2 | the CRC never matched; or status 2 |
 * | 1007 | #CYNOR_E_STATUS3 | status 3 |
 * | 1008 | #CYNOR_E_STATUS4 | status 4 |
 * | 1009 | #CYNOR_E_PAYLOAD_TOO_LONG | a negative length, or a payload too long for its frame |
 * | 1010 | #CYNOR_E_REPLY_DATA_SHORT | the reply carries too few data bytes |
 * | 1023 | #CYNOR_E_INPUT_FILE | a file cannot be opened, created, read or written |
 * | 1025 | #CYNOR_E_TIMEOUT | a read, write or connection timed out |
 * | 1026 | #CYNOR_E_WAIT_FAILED | the wait for a read, write or connection failed |
 * | 1101 | #CYNOR_E_USER_ID_TOO_LONG | a user identifier is longer than its field |
 * | 1102 | #CYNOR_E_USER_NAME_TOO_LONG | a user name is longer than its field |
 * | 1125 | #CYNOR_E_MUTEX_TIMEOUT | the registry mutex was not owned in time (open) |
 * | 1126 | #CYNOR_E_MUTEX_RELEASE | the registry mutex was not released (open; channel open) |
 * | 1201 | #CYNOR_E_OPEN_FAILED | port not opened, socket not created, or table full |
 * | 1202 | #CYNOR_E_PEER_CLOSED | the terminal closed the new connection (mode 2) |
 * | 1203 | #CYNOR_E_BIND_FAILED | the socket could not be bound to the local address |
 * | 2225 | #CYNOR_E_NO_DATA | a serial read or write moved no byte; master reply too short |
 * | other | | the operating system's error number from a failed serial purge |
 */

#ifndef CYNOR_H
#define CYNOR_H

/**
 * @defgroup library Library: results, last error, version, calling convention
 * @brief Result codes and their texts, the cause of the last failure, the version, and the
 *        macros that shape every declaration.
 * @{
 */

/** Major version of this header. CYNORVersion() gives the library's. */
#define CYNOR_VERSION_MAJOR 0
/** Minor version of this header. */
#define CYNOR_VERSION_MINOR 2
/** Patch version of this header. */
#define CYNOR_VERSION_PATCH 0
/** Version of this header as text, `"MAJOR.MINOR.PATCH"`; compare with CYNORVersion(). */
#define CYNOR_VERSION_STRING "0.2.0"
/** Version of this header as one number: major times 10000, plus minor times 100, plus patch. */
#define CYNOR_VERSION_NUMBER \
    (CYNOR_VERSION_MAJOR * 10000 + CYNOR_VERSION_MINOR * 100 + CYNOR_VERSION_PATCH)

/**
 * @def CYNOR_CALL
 * Calling convention of every exported function: `__stdcall` in the 32-bit Windows DLL (the
 * function removes its own arguments from the stack), the platform's default elsewhere (the
 * one Windows x64 convention, or the System V convention on Linux). Function pointers to the
 * exports, such as those a host gets from `GetProcAddress`, must carry it too.
 */
/* Calling convention: __stdcall for the 32-bit Windows DLL, the platform default elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define CYNOR_CALL __stdcall
#else
#define CYNOR_CALL
#endif

/**
 * @def CYNOR_API
 * Marks what the library exports. On Windows a host sees `__declspec(dllimport)` (the DLL
 * itself exports through its module-definition file and builds with `CYNOR_BUILDING_LIBRARY`
 * defined); with GCC-compatible compilers elsewhere it is default visibility, since the library
 * is built with hidden visibility; empty otherwise.
 */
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

/**
 * @def CYNOR_NOTHROW
 * `noexcept` in C++, empty in C: no exported function throws. A failure inside the library,
 * memory running out included, becomes a result code (1002).
 */
/* Exports never throw: C++ hosts see them as noexcept. */
#ifdef __cplusplus
#define CYNOR_NOTHROW noexcept
#else
#define CYNOR_NOTHROW
#endif

/** @} */

/**
 * @defgroup sizes Buffer sizes
 * @brief The size of every buffer a function fills or reads, in bytes unless it says records,
 *        and the longest texts and byte strings the functions take.
 *
 * Each function's documentation names the macro of each of its buffers; a buffer of that size
 * always suffices. `_CAPACITY` macros are the default capacities of the reply-length arguments;
 * the buffer for a default capacity is one byte larger (the NUL a channel read stores after the
 * bytes).
 * @{
 */

/** CYNORLastErrorText(): the text and its NUL, at most. */
#define CYNOR_LAST_ERROR_TEXT_SIZE 256
/** An address text of the opens (a dotted IPv4 address or `"COMn"`), with its NUL, at most. */
#define CYNOR_ADDRESS_TEXT_SIZE 20
/** A serial port name `"COMn"` with its NUL, at most. */
#define CYNOR_SERIAL_NAME_SIZE 16
/** CYNORMapSerialPort(): a device path with its NUL, at most. */
#define CYNOR_DEVICE_PATH_SIZE 4096

/** CYNORReadData(): the maximum read when the caller asks for 0 or less. */
#define CYNOR_RAW_READ_CAPACITY 65530
/** CYNORReadData(): the buffer for the default maximum. */
#define CYNOR_RAW_READ_SIZE 65531
/** qelReadData(): the maximum read when the caller asks for 0 or less. */
#define CYNOR_QEL_READ_CAPACITY 276
/** qelReadData(): the buffer for the default maximum. */
#define CYNOR_QEL_READ_SIZE 277

/** qelHWReadCommand(), qelHWWriteCommand(): the default reply capacity. */
#define CYNOR_NODE_REPLY_CAPACITY 276
/** qelHWReadCommand(), qelHWWriteCommand(): the reply buffer for the default capacity. */
#define CYNOR_NODE_REPLY_SIZE 277
/** qelPollingCommand(): the default reply capacity. */
#define CYNOR_NODE_POLL_REPLY_CAPACITY 256
/** qelPollingCommand(): the reply buffer for the default capacity. */
#define CYNOR_NODE_POLL_REPLY_SIZE 257
/** qelHWWriteCommand(): the longest payload of a node-addressed write frame. */
#define CYNOR_NODE_PAYLOAD_SIZE 267
/** qelHWReadCommandEX(), qelGetMemoryData(): the reply data a node-addressed read returns. */
#define CYNOR_NODE_DATA_SIZE 254
/** qelGetDateTime(): the date text `"20YYMMDDW"` and its NUL (a second weekday digit for a
 *  weekday byte of 0x10 or more). */
#define CYNOR_DATE_TEXT_SIZE 11
/** qelGetDateTime(), vqQEL412ReadTime(): the time text `"hhmmss"` and its NUL. */
#define CYNOR_TIME_TEXT_SIZE 7
/** qelSetMemoryData(): the most bytes one memory write takes. */
#define CYNOR_MEMORY_WRITE_SIZE 256
/** qelGetVersion(): the version bytes (no NUL). */
#define CYNOR_NODE_VERSION_SIZE 10
/** qelAddCard(): the most card bytes sent. */
#define CYNOR_CARD_SIZE 14
/** qelAddZCard(), qelDelZCard(): the most digits packed. */
#define CYNOR_CARD_DIGITS_SIZE 14
/** qelGetCardData(): the card memory bytes. */
#define CYNOR_CARD_DATA_SIZE 304
/** qelGetLogData(): the log bytes. */
#define CYNOR_LOG_DATA_SIZE 704
/** qelPolling() and its forms: the records, not bytes (60 bytes each). */
#define CYNOR_LOG_POLL_RECORDS_SIZE 255
/** qelGetLogRecordCall(), qelGetLogRecord(): the records, not bytes, in either card mode. */
#define CYNOR_LOG_READ_RECORDS_SIZE 59
/** qelGetLogRecordCall(): the carried-out bytes. */
#define CYNOR_LOG_CARRY_SIZE 18

/** vqQEL412Set(), vqQEL412PollingCommand(): the default reply capacity. */
#define CYNOR_GCU_REPLY_CAPACITY 65535
/** vqQEL412Set(), vqQEL412PollingCommand(): the reply buffer for the default capacity. */
#define CYNOR_GCU_REPLY_SIZE 65536
/** vqQEL412Dump(): the reply buffer (two reads of up to 1024 bytes and the NUL). */
#define CYNOR_GCU_DUMP_REPLY_SIZE 2049
/** vqQEL412Set() and the commands on it: the longest payload of a set request. */
#define CYNOR_GCU_SET_PAYLOAD_SIZE 65534
/** vqQEL412Dump(): the longest payload of a dump request. */
#define CYNOR_GCU_DUMP_PAYLOAD_SIZE 65535
/** vqQEL412ReadParameter(): the parameter block. */
#define CYNOR_PARAMETER_BLOCK_SIZE 10
/** vqQEL412GetInfo(), vqQEL412GetFPInfo(): the information block. */
#define CYNOR_INFO_BLOCK_SIZE 16
/** vqQEL412ReadEEPROM(), vqQEL412QueryUserRecord(), vqQEL412FPCMD(): the reply data. */
#define CYNOR_GCU_DATA_SIZE 255
/** vqQEL412ReadTime(): the date text `"20YYMMDDW "` and its NUL (a second weekday digit for a
 *  weekday byte of 0x10 or more). */
#define CYNOR_GCU_DATE_TEXT_SIZE 12
/** vqQEL412ReadTable(), vqQEL412ReadTableEx(): the table bytes. */
#define CYNOR_TABLE_DATA_SIZE 265
/** vqQEL412PollingData(), vqQEL437PollingData(), CYNORDecodeEvents(): the records, not bytes
 *  (41 bytes each). */
#define CYNOR_EVENT_RECORDS_SIZE 255
/** vqQEL412PollingData(), vqQEL437PollingData(): the capacity of their polling exchange. */
#define CYNOR_EVENT_REPLY_CAPACITY 1023
/** The reply buffer of a poll with that capacity: one byte more for the NUL after the reply. */
#define CYNOR_EVENT_REPLY_SIZE 1024
/** CYNORDumpStore(): the most file bytes one block hands to the callback (a long block reply of
 *  2048 bytes less its 18 bytes of frame and block header). */
#define CYNOR_DUMP_BLOCK_SIZE 2030
/** CYNORBinToText(): the longest name field of a record (a record is it plus 6 bytes). */
#define CYNOR_NAME_FIELD_SIZE 255

/** @} */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ----------------------------------------------------------------------- */

/**
 * @addtogroup library
 * @{
 */

/**
 * The library's result codes. Every function that talks to a terminal returns one of them, or
 * the operating system's error number when purging a serial port failed (see @ref results).
 */
enum CYNORResultCode {
    /** Success. */
    CYNOR_OK = 0,
    /**
     * The terminal answered with status 1 (a GCU-addressed function then writes the terminal's
     * 16-bit detail to `errorDetail`). Also: an argument was refused before any traffic: a NULL
     * pointer where the function needs a buffer, a text, a reply length or the handle output of
     * an open; a serial port name
     * whose fourth character is not a digit (`"COM"`, `"COMX"`) or that is longer than 15
     * characters; an address text longer than 19 characters; a bind asked for without a local
     * address; a COM number or device path that CYNORMapSerialPort() cannot take; a change of
     * the trace callback from inside it.
     */
    CYNOR_E_STATUS1_OR_BAD_NAME = 1001,
    /**
     * A read or write could not be started or completed (its start kept failing until the
     * time-out had run down to 100 ms, or fetching its result failed), or a write found the TCP
     * connection reset by the terminal; closing a port or socket
     * failed; a TCP connection could not be set up (the connection was refused or reported an
     * error, or its notifications could not be selected or read); an address that is no dotted
     * IPv4 address of four decimal parts without leading zeros (a host name, `127.1`, `010.0.0.1`),
     * refused before any connection is attempted. Also: an exception inside the library, in
     * practice memory running out; CYNORLastErrorText() then says so.
     */
    CYNOR_E_IO_FAILED = 1002,
    /**
     * The reply is shorter than 13 bytes, or a raw read or write (CYNORReadData(),
     * CYNORWriteData() and their aliases) succeeded but moved no byte, as a read does on a TCP
     * connection the terminal has closed.
     */
    CYNOR_E_SHORT_REPLY = 1003,
    /** The channel handle names no open channel (see @ref threads_handles). */
    CYNOR_E_BAD_HANDLE = 1004,
    /** The reply's last byte is not the end byte 0x03. */
    CYNOR_E_NO_END_BYTE = 1005,
    /**
     * The reply's CRC-16 never matched within the further reads the transaction allows
     * (node-addressed transactions and GCU-addressed polling), or the terminal answered with
     * status 2. Also: the reply of a GCU-addressed command that takes data out of it (see
     * @ref gcu_reply_check) is no single frame whose CRC matches.
     */
    CYNOR_E_CRC_OR_STATUS2 = 1006,
    /** The terminal answered with status 3. */
    CYNOR_E_STATUS3 = 1007,
    /** The terminal answered with status 4. */
    CYNOR_E_STATUS4 = 1008,
    /**
     * A length is negative, or a payload does not fit its frame: more than 267 bytes in a
     * node-addressed write frame, or a memory write of 0 or more than 256 bytes; a
     * GCU-addressed payload above 65540 bytes, or one whose length does not fit the frame's
     * 16-bit length field (more than 65534 bytes in a set request, more than 65535 in a dump
     * request), which also bounds each request of the uploads, the table writes and the SRAM
     * writes; a log carry-in of a whole entry or more. Refused before any traffic.
     */
    CYNOR_E_PAYLOAD_TOO_LONG = 1009,
    /**
     * The reply carries fewer data bytes than the command needs: a node-addressed polling reply
     * whose length byte is below 8, or a stored-log read that brought fewer than 12 log bytes.
     */
    CYNOR_E_REPLY_DATA_SHORT = 1010,
    /**
     * A file cannot be opened, created, read or written: the binary input file or the text
     * output file of a conversion (vqQEL412BinToTxt(), vqQEL412BinToTxt2(), CYNORBinToText()),
     * or the file of a dump (vqQEL412DumpFile(), vqQEL412DumpLegalCard(),
     * vqQEL412DumpEventLog()). Also: a conversion's text file is its binary file itself, or an
     * output path is a symbolic link the library does not follow (see @ref dump_files).
     */
    CYNOR_E_INPUT_FILE = 1023,
    /** The wait for a read, a write or a TCP connection timed out. */
    CYNOR_E_TIMEOUT = 1025,
    /** The wait for a read, a write or a TCP connection failed. */
    CYNOR_E_WAIT_FAILED = 1026,
    /** A user identifier is longer than its field (user and fingerprint uploads). */
    CYNOR_E_USER_ID_TOO_LONG = 1101,
    /** A user name is longer than its field (user and fingerprint uploads). */
    CYNOR_E_USER_NAME_TOO_LONG = 1102,
    /**
     * The registry mutex could not be owned within 100 000 ms while a channel was being opened;
     * the new port or socket has been closed again.
     */
    CYNOR_E_MUTEX_TIMEOUT = 1125,
    /**
     * The registry mutex could not be released after a channel was entered in its table: the
     * channel is open and its handle has been written.
     */
    CYNOR_E_MUTEX_RELEASE = 1126,
    /**
     * The serial port could not be opened (it does not exist, or it is already open in this or
     * another program), the TCP socket could not be created (also when the socket layer did not
     * start at load), or the channel table is full (127 serial or 1023 TCP channels open).
     */
    CYNOR_E_OPEN_FAILED = 1201,
    /**
     * The terminal closed a new TCP connection within 1000 ms of accepting it (open mode 2 of
     * vqOpenChannelEX2() only), whether or not it sent bytes first.
     */
    CYNOR_E_PEER_CLOSED = 1202,
    /**
     * The TCP socket could not be bound to the local address and port (vqOpenChannelEX2() with a
     * local port above 128), including a local address that is no dotted IPv4 address.
     */
    CYNOR_E_BIND_FAILED = 1203,
    /**
     * A serial read brought no byte in four attempts, or one pass of a serial write sent none;
     * also: a master fingerprint reply is too short (vqQEL412QueryMasterFP()).
     */
    CYNOR_E_NO_DATA = 2225
};

/**
 * A short English meaning of a result code, for hosts and tools to print.
 *
 * Reads no state and changes none; the last-error text stays as it is.
 *
 * @param[in] code A result code returned by any function of the library.
 * @return A static text, never NULL. Codes outside #CYNORResultCode are described as
 *         operating-system error numbers.
 */
CYNOR_API const char* CYNOR_CALL CYNORResultText(int code) CYNOR_NOTHROW;

/**
 * The cause of the last failure of an export on the calling thread, in words, for example
 * `"connect to 127.0.0.1:4001: connection refused"`; it names the result code's meaning when no
 * more precise cause is known, and says so when memory ran out.
 *
 * The text is the calling thread's own. Every export that talks to a channel or changes a
 * setting (vqSetGcuID() and CYNORMapSerialPort() included) sets it when it fails and empties it
 * when it succeeds; CYNORLastErrorText() itself, CYNORResultText(), CYNORVersion() and the
 * sample exports leave it as it is, so it may be read several times.
 *
 * @return The text, at most 255 characters and a NUL (#CYNOR_LAST_ERROR_TEXT_SIZE); `""` after
 *         an export that succeeded, or before the thread called any. Never NULL. It stays valid
 *         until the calling thread's next export call.
 */
CYNOR_API const char* CYNOR_CALL CYNORLastErrorText(void) CYNOR_NOTHROW;

/**
 * The library's version.
 *
 * @return `"MAJOR.MINOR.PATCH"` as a static text, never NULL; compare it with
 *         #CYNOR_VERSION_STRING to see whether the library loaded is the one the host was
 *         compiled against.
 */
CYNOR_API const char* CYNOR_CALL CYNORVersion(void) CYNOR_NOTHROW;

/** @} */

/* ---- Record layouts ------------------------------------------------------------------- */

/**
 * @defgroup records Record layouts
 * @brief Fixed-size records the commands fill or take. All are packed (no padding), and the
 *        header checks their sizes at compile time.
 * @{
 */

#pragma pack(push, 1)

/**
 * One transaction-log entry of a node-addressed terminal as text, 60 bytes. Filled by the
 * polling functions (qelPolling() and its forms) and the stored-log readers
 * (qelGetLogRecordCall(), qelGetLogRecord()); every field is written for every record.
 */
typedef struct CYNORTextLogRecord {
    /** Flag byte bits 2-3 of the entry, plus one: 1 to 4. */
    int Code;
    /** Flag byte bit 0 of the entry: 0 or 1. */
    int Flag;
    /**
     * The entry's time stamp as `"20YY/MM/DD hh:mm:ss"` (19 characters), then zero bytes. The
     * year runs from 2000 to 2063; the fields are not range-checked.
     */
    char DateTime[20];
    /**
     * The card. Compressed mode: the card number as digit text, one upper-case hexadecimal
     * digit per half-byte of the first 10 card bytes at most; a low half-byte of 0xF leaves its
     * position zero, which ends the text (so 0x12 0x34 0x5F give `"12345"`), a high half-byte of
     * 0xF is written as `F`. Zero bytes follow, except that 10 card bytes give 20 digits, which
     * fill the field **with no NUL**. Uncompressed mode: the entry's raw card bytes (at most 15),
     * then zero bytes. Both modes take only the card bytes that arrived: a card the entry
     * declares longer than the bytes the reply carries is cut there.
     */
    char Card[20];
    /** The node number as four upper-case hexadecimal digits (`"0001"`), then zero bytes. */
    char Node[10];
    /** Zero. */
    char Reserved[2];
} CYNORTextLogRecord;

/**
 * One user as a host hands it to vqQEL412InsertMultiUserRecord(), 34 bytes; the first 34 bytes
 * of both fingerprint user records have the same layout.
 *
 * Each text is measured up to its NUL within its 16 bytes; a text that fills all 16 bytes
 * **without a NUL** counts as 16 characters. In the terminal's form the identifier field is
 * padded with 0x00 bytes (and holds no NUL when the identifier fills it) and the name field with
 * blanks, so **the name field sent to the terminal never holds a NUL**.
 */
typedef struct CYNORUserInputRecord {
    /** User identifier text, ended by a NUL (or filling the field). */
    char Id[16];
    /** 16-bit user value, sent unchanged, the two bytes in this order. */
    unsigned char UserValue[2];
    /** User name text, ended by a NUL (or filling the field). */
    char Name[16];
} CYNORUserInputRecord;

/**
 * One event of a GCU-addressed terminal as vqQEL412PollingData() and vqQEL437PollingData()
 * decode it, 41 bytes. The polling writes at most these 41 bytes per record, and `Reserved1`,
 * `Reserved2` and the bytes of `Text` after its NUL keep what the caller's array held.
 */
typedef struct CYNOREventRecord {
    /**
     * `"20yymmdd"` and a NUL: the time stamp's year (00 to 63), month and day as two decimal
     * digits each.
     */
    char Date[9];
    /** Not written: keeps the caller's value. */
    char Reserved1;
    /** `"hhmmss"` and a NUL: hour, minute and second as two decimal digits each. */
    char Time[7];
    /** Not written: keep the caller's values. */
    char Reserved2[3];
    /** Status bit 0 of the event: 0 or 1. */
    unsigned char FlagBit;
    /** Status bits 1-3 (QEL412: 0-7) or bits 1-2 (QEL437: 0-3) of the event. */
    unsigned char FlagLow;
    /** Status bits 4-7 (QEL412: 0-15) or bit 3 (QEL437: 0-1) of the event. */
    unsigned char FlagHigh;
    /** Code byte bits 4-7 (QEL412: 0-15) or the whole event byte 8 (QEL437: 0-255). */
    unsigned char CodeA;
    /** Code byte bits 0-3 (QEL412: 0-15) or the whole event byte 1 (QEL437: 0-255). */
    unsigned char CodeB;
    /**
     * The event text (a card or user identification as the terminal sends it): the event's
     * bytes from its text position up to its NUL, or up to the end of the event when it holds
     * none, at most 15 characters, and a NUL: **it always ends in a NUL within these 16 bytes**;
     * a longer text is cut to its first 15 characters.
     */
    char Text[16];
} CYNOREventRecord;

/** A fingerprint template of the first form, 122 bytes. */
typedef struct CYNORFingerprintTemplate {
    /** The template bytes, carried unchanged (no text, no NUL). */
    unsigned char Data[120];
    /** 16-bit value, low byte first, carried unchanged. */
    unsigned char Value[2];
} CYNORFingerprintTemplate;

/** A fingerprint template of the second form, and of the master fingerprint, 386 bytes. */
typedef struct CYNORFingerprintTemplate2 {
    /** The template bytes, carried unchanged (no text, no NUL). */
    unsigned char Data[384];
    /** 16-bit value, low byte first, carried unchanged. */
    unsigned char Value[2];
} CYNORFingerprintTemplate2;

/**
 * A user with two first-form templates, as a host hands it to
 * vqQEL412InsertMultiUserFingerPrinter(), 278 bytes; records follow each other with no gap. Its
 * first 34 bytes have the layout of a #CYNORUserInputRecord.
 */
typedef struct CYNORFingerprintUserRecord {
    /** User identifier text, ended by a NUL (or filling the field, then 16 characters). */
    char Id[16];
    /** 16-bit user value, sent unchanged, the two bytes in this order. */
    unsigned char UserValue[2];
    /** User name text, ended by a NUL (or filling the field, then 16 characters). */
    char Name[16];
    /** The first template with its value. */
    CYNORFingerprintTemplate First;
    /** The second template with its value. */
    CYNORFingerprintTemplate Second;
} CYNORFingerprintUserRecord;

/**
 * A user with two second-form templates, 806 bytes: the record of
 * vqQEL412InsertMultiUserFingerPrinter2() and vqQEL412InsertMultiUserFingerPrinter527();
 * records follow each other with no gap. Its first 34 bytes have the layout of a
 * #CYNORUserInputRecord.
 */
typedef struct CYNORFingerprintUserRecord2 {
    /** User identifier text, ended by a NUL (or filling the field, then 16 characters). */
    char Id[16];
    /** 16-bit user value, sent unchanged, the two bytes in this order. */
    unsigned char UserValue[2];
    /** User name text, ended by a NUL (or filling the field, then 16 characters). */
    char Name[16];
    /** The first template with its value. */
    CYNORFingerprintTemplate2 First;
    /** The second template with its value. */
    CYNORFingerprintTemplate2 Second;
} CYNORFingerprintUserRecord2;

#pragma pack(pop)

/** @} */

/** @cond */
/* Compile-time checks of the record sizes: a mismatch makes an array of size -1. */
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
/** @endcond */

/* ---- Tracing -------------------------------------------------------------------------- */

/**
 * @defgroup tracing Tracing
 * @brief A process-wide callback that receives every piece of bytes written to or read from
 *        any channel.
 * @{
 */

/** Direction of a traced piece of bytes: a frame (or raw bytes) written to the channel. */
#define CYNOR_TRACE_WRITTEN 1
/** Direction of a traced piece of bytes: a piece of a reply (or raw bytes) read from it. */
#define CYNOR_TRACE_READ 2

/**
 * Receives every piece of bytes the library writes to or reads from a channel.
 *
 * It runs on the thread that moves the bytes, in the middle of that thread's transaction, so it
 * should return quickly. It must not keep the `bytes` pointer after it returns. It may run a
 * transaction of its own; the bytes of that transaction are traced too, by a nested call of
 * the callback on the same thread. CYNORSetTraceCallback() called from inside the callback, at
 * any depth of such nesting and also after a nested transaction has returned, refuses with 1001
 * and changes nothing. An exception it throws is caught and dropped by the library.
 *
 * @param context The `context` given to CYNORSetTraceCallback(), unchanged.
 * @param handle The channel handle the bytes moved on.
 * @param direction #CYNOR_TRACE_WRITTEN or #CYNOR_TRACE_READ.
 * @param bytes The bytes, valid only during the call; never NULL.
 * @param length The number of bytes, at least 1.
 * @param timeMicroseconds A monotonic time in microseconds, taken before the call: only the
 *        differences between two calls mean something.
 */
typedef void(CYNOR_CALL* CYNORTraceCallback)(void* context, int handle, int direction,
                                             const unsigned char* bytes, int length,
                                             unsigned long long timeMicroseconds);

/**
 * Sets or removes the trace callback of the process.
 *
 * Tracing is off when the library is loaded: the library then traces nothing and prints
 * nothing. The callback is process-wide and sees the bytes of every channel of every thread.
 * This function may be called from any thread: once it returns, the previous callback is no
 * longer running and is not called again.
 *
 * @param[in] callback The callback, or NULL to remove it.
 * @param[in] context Passed to every call of the callback, unchanged; not used when `callback`
 *            is NULL.
 * @return 0; 1001 when called from inside a trace callback (nothing changes then).
 */
CYNOR_API int CYNOR_CALL CYNORSetTraceCallback(CYNORTraceCallback callback,
                                               void* context) CYNOR_NOTHROW;

/** @} */

/* ---- Channels: open, close ------------------------------------------------------------- */

/**
 * @defgroup channels Channels: open and close
 * @brief Opening a serial port or a TCP connection to a terminal, closing it, and naming the
 *        Linux device of a COM port.
 *
 * An address text that begins with `COM` (letters in any case) names a serial port; any other
 * text must be the dotted IPv4 address of a terminal reached over TCP. See @ref threads_handles
 * for the handles the opens give.
 * @{
 */

/**
 * Opens a channel to a terminal: a serial port or a TCP connection.
 *
 * **Serial port** (`address` `"COMn"`, letters in any case, so `com3` and `COM3` are the same
 * port): opens port n for exclusive use at `baudRateOrPort` bits per second, 8 data bits, no
 * parity, one stop bit. The speed is not validated: a speed the port refuses leaves the port's
 * own and the open still returns 0. A serial open takes at least 100 ms. On Windows the device
 * is `\\.\COMn`, so COM10 and above work; on Linux COM1 to COM255 open `/dev/ttyS0` to
 * `/dev/ttyS254` or the device mapped with CYNORMapSerialPort(), held exclusively from open to
 * close (a second open, from this or another program, gives 1201).
 *
 * **TCP** (any other `address`): connects to the dotted IPv4 address `address` (four decimal
 * parts 0 to 255, no leading zeros, such as `192.168.1.50`) on port `baudRateOrPort` (its low 16
 * bits), waiting at most 5000 ms for the connection. Host names are never looked up: a host
 * name, a shorthand such as `127.1` or a part with a leading zero such as `010` is refused with
 * 1002 before any connection is attempted.
 *
 * Same as vqOpenChannelEX2() with mode 1 (no close probe), no local bind and a 5000 ms connect
 * time-out. CYNOROpenChannel(), qelOpenChannel() and vqOpenChannel() are one function.
 *
 * @param[out] handle Receives the channel handle (serial 1 to 127, TCP 257 to 1279); written
 *             only when the result is 0 or 1126. NULL: 1001.
 * @param[in] address `"COMn"` or a dotted IPv4 address, NUL-terminated, at most 19 characters
 *            (a serial name at most 15). Longer, or NULL: 1001.
 * @param[in] baudRateOrPort Serial: the line speed in bits per second. TCP: the terminal's port
 *            number.
 * @return 0; 1001 (a NULL argument, a text too long, or a serial name whose fourth character is
 *         not a digit, such as `"COM"` or `"COMX"`); 1002 (no dotted IPv4 address, or the
 *         connection was refused or failed); 1025 (no connection within 5000 ms); 1026 (the
 *         wait for it failed); 1125 or 1126 (the registry mutex, see #CYNOR_E_MUTEX_TIMEOUT and
 *         #CYNOR_E_MUTEX_RELEASE); 1201 (the port cannot be opened, the socket cannot be
 *         created, or the channel table is full).
 */
CYNOR_API int CYNOR_CALL CYNOROpenChannel(int* handle, const char* address,
                                          int baudRateOrPort) CYNOR_NOTHROW;
/** @copydoc CYNOROpenChannel */
CYNOR_API int CYNOR_CALL qelOpenChannel(int* handle, const char* address,
                                        int baudRateOrPort) CYNOR_NOTHROW;
/** @copydoc CYNOROpenChannel */
CYNOR_API int CYNOR_CALL vqOpenChannel(int* handle, const char* address,
                                       int baudRateOrPort) CYNOR_NOTHROW;

/**
 * Opens a channel, with the TCP settings given by the caller.
 *
 * A serial `address` (`"COMn"`) opens the port exactly as CYNOROpenChannel() does and ignores
 * `mode`, `localAddress`, `localPort` and `timeoutMs`. Any other `address` is a dotted IPv4
 * address, connected to as CYNOROpenChannel() does, with these settings:
 *
 * - a `localPort` above 128 first binds the socket to `localAddress`:`localPort`;
 * - the connection is waited for at most `timeoutMs` ms;
 * - `mode` 2 then watches the new connection for up to 1000 ms and gives 1202 when the
 *   terminal closes it in that time, even after sending bytes; the open then lasts about
 *   1000 ms longer whenever the connection stays up.
 *
 * @param[out] handle Receives the channel handle; written only when the result is 0 or 1126.
 *             NULL: 1001.
 * @param[in] address `"COMn"` or a dotted IPv4 address, at most 19 characters. NULL: 1001.
 * @param[in] baudRateOrPort Serial: the line speed in bits per second. TCP: the terminal's port
 *            (low 16 bits).
 * @param[in] mode TCP: 2 adds the 1000 ms close probe; any other value (such as the 1 the
 *            three-argument opens use) skips it.
 * @param[in] localAddress TCP: the dotted IPv4 address to bind to when `localPort` is above
 *            128; not read otherwise. NULL with such a port: 1001; a text that is no dotted
 *            IPv4 address, or one the socket cannot be bound to: 1203.
 * @param[in] localPort TCP: the local port to bind to (low 16 bits) when above 128; 128 or less
 *            means no bind.
 * @param[in] timeoutMs TCP: how long to wait for the connection, in milliseconds, used as
 *            given (no 10 ms floor).
 * @return The results of CYNOROpenChannel(), with 1025 after `timeoutMs`; and 1202 (mode 2:
 *         the terminal closed the new connection) or 1203 (the bind failed).
 */
CYNOR_API int CYNOR_CALL vqOpenChannelEX2(int* handle, const char* address, int baudRateOrPort,
                                          int mode, const char* localAddress, int localPort,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Closes a channel.
 *
 * Every call first pauses 100 ms, even one that returns 1004. A serial port is closed and its
 * slot freed, even when closing the port fails. A TCP connection is shut down in both
 * directions and its socket closed; a socket that cannot be closed keeps its slot. The handle
 * may be issued again by the next open (see @ref threads_handles). CYNORCloseChannel(),
 * qelCloseChannel() and vqCloseChannel() are one function.
 *
 * @param[in] handle The channel handle (low 16 bits).
 * @return 0; 1002 (closing the port or socket failed); 1004 (the handle names no open channel,
 *         such as one already closed).
 */
CYNOR_API int CYNOR_CALL CYNORCloseChannel(int handle) CYNOR_NOTHROW;
/** @copydoc CYNORCloseChannel */
CYNOR_API int CYNOR_CALL qelCloseChannel(int handle) CYNOR_NOTHROW;
/** @copydoc CYNORCloseChannel */
CYNOR_API int CYNOR_CALL vqCloseChannel(int handle) CYNOR_NOTHROW;

/**
 * Names the device that a COM port opens on Linux.
 *
 * Linux: maps `"COMn"` to a device path such as `/dev/ttyUSB0` or a pseudo-terminal; NULL or
 * `""` removes the mapping, and COMn then opens `/dev/ttyS(n-1)` again. The map is process-wide
 * and applies to every open that starts afterwards; channels already open keep their device.
 * Windows: COMn always names the device `\\.\COMn`; the call maps nothing.
 *
 * @param[in] comNumber The port number n, 1 to 255.
 * @param[in] devicePath The device path, NUL-terminated, at most 4095 characters; NULL or `""`
 *            removes the mapping. Not read on Windows.
 * @return 0; 1001 for a number outside 1 to 255, or (Linux) a path longer than 4095 characters.
 */
CYNOR_API int CYNOR_CALL CYNORMapSerialPort(int comNumber, const char* devicePath) CYNOR_NOTHROW;

/** @} */

/* ---- Channels: raw bytes --------------------------------------------------------------- */

/**
 * @defgroup raw Channels: raw bytes
 * @brief Reading, writing and discarding bytes on an open channel, for hosts that speak to
 *        terminals themselves.
 * @{
 */

/**
 * Reads the bytes that arrive first on a channel, up to a maximum.
 *
 * One read: a serial read completes when the bytes asked for have arrived, when 50 ms pass
 * without a byte after the first one, or after 1000 ms plus 50 ms per byte asked for, and asks
 * for at most 280 bytes; a serial read that brings no byte is tried three more times, 100 ms
 * apart, each with the full time-out. A TCP read returns what one receive delivers. A NUL byte
 * is stored right after the bytes read (a serial read that succeeds only on a retry stores
 * none).
 *
 * @param[in] handle The channel handle.
 * @param[out] buffer Receives the bytes and the NUL after them: it must hold the maximum plus
 *             one byte (#CYNOR_RAW_READ_SIZE, 65531 bytes, for the default). NULL: 1001.
 * @param[in,out] length In: the maximum number of bytes to read; 0 or less means 65530. Out:
 *                the number of bytes read, written only when the read succeeds (also when it
 *                moved no byte and the result is 1003); **after any other failure the caller's
 *                value stays**. NULL: 1001, before any traffic.
 * @param[in] timeoutMs How long the read may wait, in milliseconds; below 10 means 10.
 * @return 0; 1001 (a NULL argument); 1002 (the read could not be started or completed); 1003
 *         (no byte, as on a TCP connection the terminal closed); 1004 (no such channel); 1025
 *         (no byte within the time-out); 1026 (the wait failed); 2225 (a serial read brought no
 *         byte in four attempts).
 */
CYNOR_API int CYNOR_CALL CYNORReadData(int handle, unsigned char* buffer, int* length,
                                       unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Reads the bytes that arrive first on a channel, up to a maximum: as CYNORReadData(), with a
 * default maximum of 276 and `*length` set to 0 before the read, so that **it holds 0 after any
 * failure**.
 *
 * @param[in] handle The channel handle.
 * @param[out] buffer Receives the bytes and the NUL after them: it must hold the maximum plus
 *             one byte (#CYNOR_QEL_READ_SIZE, 277 bytes, for the default). NULL: 1001.
 * @param[in,out] length In: the maximum number of bytes to read; 0 or less means 276. Out: the
 *                number of bytes read, 0 after any failure. NULL: 1001, before any traffic.
 * @param[in] timeoutMs How long the read may wait, in milliseconds; below 10 means 10.
 * @return The results of CYNORReadData().
 */
CYNOR_API int CYNOR_CALL qelReadData(int handle, unsigned char* buffer, int* length,
                                     unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Writes bytes to a channel.
 *
 * The write waits up to 3000 ms: on a serial port in all (a pass that sends nothing gives
 * 2225), on TCP for each send until every byte is sent. A TCP connection that the terminal
 * reset fails the write at once with 1002, without waiting. CYNORWriteData() and
 * qelWriteData() are one function.
 *
 * @param[in] handle The channel handle.
 * @param[in] buffer The bytes to write; not read when `length` is 0. NULL with a positive
 *            `length`: 1001.
 * @param[in] length The number of bytes to write, 0 or more; negative: 1009.
 * @param[out] written Receives the number of bytes written (on TCP always `length`), only on
 *             success and when the result is 1003; the caller's value stays after any other
 *             failure. May be NULL.
 * @param[in] reserved Not used: the write time-out is always 3000 ms.
 * @return 0; 1001; 1002 (the write could not be started or completed, or the terminal reset
 *         the connection); 1003 (no byte was written, as for a `length` of 0 on TCP); 1004;
 *         1009; 1025 (the write timed out);
 *         1026; 2225 (a serial write pass sent no byte).
 */
CYNOR_API int CYNOR_CALL CYNORWriteData(int handle, const unsigned char* buffer, int length,
                                        int* written, int reserved) CYNOR_NOTHROW;
/** @copydoc CYNORWriteData */
CYNOR_API int CYNOR_CALL qelWriteData(int handle, const unsigned char* buffer, int length,
                                      int* written, int reserved) CYNOR_NOTHROW;

/**
 * Discards a serial port's pending input and output and aborts its pending reads and writes;
 * on a TCP channel reads and drops the bytes already waiting, without waiting for more (bytes
 * still on their way arrive afterwards). CYNORClearBuffer() and qelClearBuffer() are one
 * function.
 *
 * @param[in] handle The channel handle.
 * @return 0; 1004 (no such channel); or the operating system's error number when purging the
 *         serial port failed.
 */
CYNOR_API int CYNOR_CALL CYNORClearBuffer(int handle) CYNOR_NOTHROW;
/** @copydoc CYNORClearBuffer */
CYNOR_API int CYNOR_CALL qelClearBuffer(int handle) CYNOR_NOTHROW;

/** @} */

/* ---- Channels: options ----------------------------------------------------------------- */

/**
 * @defgroup channel_options Channels: options
 * @brief Settings that live with one open channel: the unit address its GCU-addressed frames
 *        carry, and how its exchanges wait for replies.
 *
 * A channel opens with every option at its default, which gives the library's stated behaviour:
 * GCU-addressed frames carry the process-wide unit address of vqSetGcuID(), and every exchange
 * waits its prescribed pauses. The options belong to the open channel: a close forgets them, and
 * a later channel in the same slot starts from the defaults again. Like every use of a channel,
 * setting an option and running an exchange on the same channel must not overlap (see
 * @ref threads_rules); different channels may be set and used from different threads at once.
 *
 * | Option | Values | Default |
 * |---|---|---|
 * | #CYNOR_OPTION_UNIT_ADDRESS | 0 to 65535, or #CYNOR_UNIT_ADDRESS_PROCESS_WIDE (-1) | -1 |
 * | #CYNOR_OPTION_PACING | #CYNOR_PACING_PRESCRIBED (0) or #CYNOR_PACING_REPLY (1) | 0 |
 * | #CYNOR_OPTION_GAP_MS | 0 to 1000 | 10 |
 *
 * @section pacing_prescribed Prescribed pacing (the default)
 *
 * Every transaction (the node-addressed and GCU-addressed transactions and every command built on
 * them) sleeps each of its pauses whole, whatever the terminal does: 10 ms after the purge; 100 ms
 * after a node-addressed write (200 ms after a restart and after every GCU-addressed write);
 * 100 ms (node-addressed reads and writes) or 50 ms (both pollings) before each further read
 * while the reply's CRC does not match; 300 ms before the follow-up read of a set or dump whose
 * reply does not end in the end byte yet; and the channel's own pauses: 10 ms after a read or a
 * serial write pends, 10 ms before the result of a serial read, a serial write or a socket read
 * is fetched, 100 ms between the start retries of a read or write, and 100 ms before each of a
 * serial read's zero-byte retries. Each read waits for its bytes up to the call's `timeoutMs`.
 *
 * @section pacing_reply Reply pacing
 *
 * With #CYNOR_PACING_REPLY an exchange waits as follows.
 * - **Before the request**, in place of the 10 ms after the purge, it waits until
 *   #CYNOR_OPTION_GAP_MS milliseconds have passed since the end of the channel's previous
 *   exchange, or since the purge for the first exchange after the open. Exchanges that follow
 *   each other at once are therefore the gap apart on the line; one that comes later does not
 *   wait.
 * - **After the request**, it takes the reply's bytes off the line as they arrive, and every
 *   pause and every read's wait listed above ends as soon as the bytes received since the
 *   request are exactly one whole reply frame, with nothing before or after it: as many bytes
 *   as its length field names, the CRC matching, the end byte last. The length field is byte 9
 *   (the data's size; a node-addressed reply past 255 bytes keeps its low 8 bits, so the frame
 *   is also whole 256, 512, ... bytes later where its CRC matches); a GCU-addressed reply in the
 *   long form has 0x00 there and the data's size in bytes 10-11 (a 13-byte reply without data,
 *   also 0x00 at byte 9, is told apart by its CRC).
 * - **Until then**, the pauses and reads run as under prescribed pacing: each read is handed
 *   the bytes the platform's read would have received, when it would have completed (a socket
 *   read the bytes that have arrived, or the first to arrive; a serial read at most 280 bytes,
 *   50 ms after its latest byte or when its total time runs out), so a terminal that answers
 *   late, in pieces, with stray bytes or not at all gets the same allowance and the same result.
 *   No exchange waits longer in all than under prescribed pacing.
 *
 * The frames sent, the result codes, the reply bytes, the reply lengths, the error details and
 * every output are the same under both pacings for terminals that answer with one reply frame
 * per request, in one piece or in several. A reply's bytes beyond what the prescribed reads
 * could have taken (the capacity; a serial set or dump's two reads of 280 bytes) are not taken,
 * and bytes that arrive after a whole reply stay on the line until the next purge. On Windows a
 * serial port's bytes are taken with reads that complete 1 ms after the latest byte.
 *
 * The raw reads and writes (CYNORReadData() and the functions beside it), the opens and the
 * closes keep their stated timing under either pacing.
 * @{
 */

/** Option: the unit address of the channel's GCU-addressed frames. */
#define CYNOR_OPTION_UNIT_ADDRESS 1
/** Option: how the channel's exchanges wait for replies (#CYNOR_PACING_PRESCRIBED or
 *  #CYNOR_PACING_REPLY). */
#define CYNOR_OPTION_PACING 2
/** Option: under reply pacing, the least time in milliseconds from the end of the channel's
 *  previous exchange (from the purge, for its first exchange) to the first byte of the next
 *  request. */
#define CYNOR_OPTION_GAP_MS 3

/** Unit address value: the channel's frames carry the process-wide address of vqSetGcuID(). */
#define CYNOR_UNIT_ADDRESS_PROCESS_WIDE (-1)
/** Pacing value: every exchange waits the pauses the exchange prescribes, whatever the terminal
 *  does (the default). */
#define CYNOR_PACING_PRESCRIBED 0
/** Pacing value: every wait for a reply ends as soon as a whole reply frame has arrived, and
 *  lasts no longer than prescribed pacing would have waited in all. */
#define CYNOR_PACING_REPLY 1

/** The default of #CYNOR_OPTION_GAP_MS. */
#define CYNOR_DEFAULT_GAP_MS 10
/** The largest value of #CYNOR_OPTION_GAP_MS. */
#define CYNOR_MAX_GAP_MS 1000

/**
 * Sets one option of an open channel. Sends nothing.
 *
 * - #CYNOR_OPTION_UNIT_ADDRESS: 0 to 65535 makes every later GCU-addressed frame on this
 *   channel carry that unit address, whatever vqSetGcuID() sets; -1 returns the channel to the
 *   process-wide address. Node-addressed frames are not affected.
 * - #CYNOR_OPTION_PACING: #CYNOR_PACING_REPLY makes each wait for a reply end when a whole reply
 *   frame has arrived (as many bytes as its length field names, its CRC matching, the end
 *   byte), never later than prescribed pacing would have ended it; frames, results and outputs
 *   stay those of prescribed pacing (@ref pacing_reply). The raw read and write functions,
 *   opens and closes keep their timing under either pacing. Takes effect from the channel's
 *   next exchange.
 * - #CYNOR_OPTION_GAP_MS: under reply pacing, the least time from the end of the channel's
 *   previous exchange (from the purge, for its first exchange) to the first byte of the next
 *   request; a half-duplex line shared by several terminals keeps its turnaround with it.
 *   Prescribed pacing ignores it.
 *
 * @param[in] handle The channel handle.
 * @param[in] option #CYNOR_OPTION_UNIT_ADDRESS, #CYNOR_OPTION_PACING or #CYNOR_OPTION_GAP_MS.
 * @param[in] value The option's new value, in the option's range.
 * @return 0; 1004 (no such channel); 1001 (an unknown option or a value out of its range). On
 *         a failure nothing changes.
 */
CYNOR_API int CYNOR_CALL CYNORSetChannelOption(int handle, int option, int value) CYNOR_NOTHROW;

/**
 * Reads one option of an open channel. Sends nothing.
 *
 * @param[in] handle The channel handle.
 * @param[in] option #CYNOR_OPTION_UNIT_ADDRESS, #CYNOR_OPTION_PACING or #CYNOR_OPTION_GAP_MS.
 * @param[out] value Receives the option's value (-1 for a channel that uses the process-wide
 *             unit address). Written only on success.
 * @return 0; 1004 (no such channel); 1001 (an unknown option, or `value` NULL).
 */
CYNOR_API int CYNOR_CALL CYNORGetChannelOption(int handle, int option, int* value) CYNOR_NOTHROW;

/** @} */

/* ---- Node-addressed transactions ------------------------------------------------------- */

/**
 * @defgroup node_transactions Node-addressed transactions
 * @brief One request frame to the terminal with a given 8-bit node number, one validated reply
 *        frame back. Every node-addressed command is built on these; hosts may call them
 *        directly for commands the library does not wrap.
 *
 * A request frame is 13 bytes plus its payload: start byte 0x19, the sequence number, the node
 * number, three zero bytes, the frame type, a length check byte, the length byte (command byte
 * plus payload, low 8 bits), the command byte, the payload, the CRC-16 (CRC-16/ARC over every
 * byte before it, low byte first) and the end byte 0x03. An exchange purges the channel, sleeps
 * 10 ms, writes the frame, sleeps 100 ms (restart: 200 ms) and reads the reply; while the CRC of
 * the bytes received does not match the reply's last-but-two bytes it reads on, up to 5 further
 * reads 100 ms apart (polling: 10 further reads 50 ms apart), within the capacity. A further read
 * that fails ends the gathering, and the reply is judged by what it has (normally 1006). The
 * reply must then be at least 13 bytes (1003), end with 0x03 (1005) and carry status 0 or 5 to
 * 255 in byte 7 (1 to 4 give 1001, 1006, 1007, 1008). These are the pauses of prescribed
 * pacing; on a channel with reply pacing the wait before the request is the channel's gap, and
 * every pause and read after it ends once the whole reply has arrived (@ref pacing_reply).
 * @{
 */

/**
 * Sends a read frame (type 0x00, no payload) and returns the reply frame as it arrived.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number (low 8 bits).
 * @param[in] command The command byte (low 8 bits).
 * @param[in] data Not used: a read frame carries no payload.
 * @param[in] dataLength Not used.
 * @param[out] reply Receives the reply frame, at most the capacity in bytes, and the NUL after
 *             it: it must hold the capacity plus one byte (#CYNOR_NODE_REPLY_SIZE, 277, for the
 *             default). NULL: 1001.
 * @param[in,out] replyLength In: the capacity; below 1 means 276. Out: the length of the reply
 *                frame, **written once the reply's CRC has matched, also when a later check
 *                fails** (1003, 1005 or a status result); left as it was when the transaction
 *                fails before that (purge, write, read, or a CRC that never matched). NULL:
 *                1001, before any traffic.
 * @param[in] timeoutMs How long each read may wait, in milliseconds; below 10 means 10.
 * @return 0 (status 0 or 5 to 255); 1001 (status 1, or a NULL argument); 1002; 1003 (the reply
 *         is shorter than 13 bytes); 1004; 1005 (no end byte); 1006 (the CRC never matched, or
 *         status 2); 1007 (status 3); 1008 (status 4); 1025 (the first read timed out); 1026;
 *         2225; or the operating system's error number from the purge.
 */
CYNOR_API int CYNOR_CALL qelHWReadCommand(int handle, int node, int command,
                                          const unsigned char* data, int dataLength,
                                          unsigned char* reply, int* replyLength,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Sends a write frame (type 0x01) with a payload and returns the reply frame as it arrived.
 *
 * The payload is at most 267 bytes, what the frame's 280-byte work buffer holds; for payloads
 * above 254 bytes the length byte carries only the low 8 bits of the payload length plus one.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number (low 8 bits).
 * @param[in] command The command byte (low 8 bits).
 * @param[in] data The payload; not read when `dataLength` is 0. NULL with a positive
 *            `dataLength`: 1001.
 * @param[in] dataLength The payload length, 0 to 267; negative or above 267: 1009, before any
 *            traffic.
 * @param[out] reply Receives the reply frame and the NUL after it: capacity plus one byte
 *             (#CYNOR_NODE_REPLY_SIZE, 277, for the default). NULL: 1001.
 * @param[in,out] replyLength In: the capacity; below 1 means 276. Out: the length of the reply
 *                frame, **written once its CRC has matched, also when a later check fails**;
 *                left as it was otherwise. NULL: 1001, before any traffic.
 * @param[in] timeoutMs How long each read may wait, in milliseconds; below 10 means 10.
 * @return The results of qelHWReadCommand(), and 1009.
 */
CYNOR_API int CYNOR_CALL qelHWWriteCommand(int handle, int node, int command,
                                           const unsigned char* data, int dataLength,
                                           unsigned char* reply, int* replyLength,
                                           unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Sends a polling frame (type 0x10, no payload) and returns the reply frame as it arrived.
 *
 * The reply is gathered with up to 10 further reads, 50 ms apart, until its CRC matches.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number (low 8 bits).
 * @param[in] command The command byte (low 8 bits).
 * @param[out] reply Receives the reply frame and the NUL after it: capacity plus one byte
 *             (#CYNOR_NODE_POLL_REPLY_SIZE, 257, for the default). NULL: 1001.
 * @param[in,out] replyLength In: the capacity; below 1 means 256. Out: the length of the reply
 *                frame, **written once its CRC has matched, also when a later check fails**;
 *                left as it was otherwise. NULL: 1001, before any traffic.
 * @param[in] timeoutMs How long each read may wait, in milliseconds; below 10 means 10.
 * @return The results of qelHWReadCommand().
 */
CYNOR_API int CYNOR_CALL qelPollingCommand(int handle, int node, int command, unsigned char* reply,
                                           int* replyLength, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Sends a read frame and returns only the reply's data: the bytes from reply offset 11, as many
 * as the reply's length byte (offset 9) minus one, and no more than the reply carries in front of
 * its CRC.
 *
 * Runs qelHWReadCommand() into a buffer of its own with the default capacity of 276.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number (low 8 bits).
 * @param[in] command The command byte (low 8 bits).
 * @param[in] data Not used: a read frame carries no payload.
 * @param[in] dataLength Not used.
 * @param[out] out Receives the data, **at most 254 bytes** (#CYNOR_NODE_DATA_SIZE). Its first
 *             four bytes are set to 0
 *             before the transaction, whatever its result. NULL: 1001.
 * @param[out] outLength Set to 0 before the transaction; on success the number of bytes
 *             written to `out` (0 when the length byte is 0); 0 after any failure. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds; below 10 means 10.
 * @return The results of qelHWReadCommand().
 */
CYNOR_API int CYNOR_CALL qelHWReadCommandEX(int handle, int node, int command,
                                            const unsigned char* data, int dataLength,
                                            unsigned char* out, int* outLength,
                                            unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Sends a restart frame (type 0x11, command byte 0x00, no payload) to a node and validates the
 * reply, which it keeps in a buffer of its own and does not return.
 *
 * The pause after the write is 200 ms; the first read takes at most 30 bytes and up to 5
 * further reads, 100 ms apart, at most 30 more together.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number (low 8 bits).
 * @param[in] timeoutMs How long each read may wait, in milliseconds; below 10 means 10.
 * @return The results of qelHWReadCommand().
 */
CYNOR_API int CYNOR_CALL qelRestart(int handle, int node, unsigned int timeoutMs) CYNOR_NOTHROW;

/** @} */

/* ---- GCU-addressed transactions -------------------------------------------------------- */

/**
 * @defgroup gcu_transactions GCU-addressed transactions
 * @brief The unit address, and the set, dump and polling exchanges with a GCU-addressed
 *        terminal. Every GCU-addressed command is built on these.
 *
 * A request carries the 16-bit unit address (vqSetGcuID()) where the node-addressed frame has
 * the node number. A frame shorter than 256 bytes has the short form (an 8-bit length); a set
 * request with a payload of 243 bytes or more, or a dump request of 244 or more, has the long
 * form (a 16-bit length). Replies of 256 bytes or more come in the long form too: their data
 * start at byte 12 instead of 10. The set and dump exchanges purge the channel, sleep 10 ms,
 * write, sleep 200 ms and read; when the bytes received do not end with the end byte 0x03 they
 * sleep 300 ms and read once more; they do not check the reply's CRC. Since a serial read
 * delivers at most 280 bytes, a set or dump reply over a serial channel can be at most 560
 * bytes long, and a longer one ends in 1005; over TCP one read may deliver the whole reply.
 * These are the pauses of prescribed pacing; on a channel with reply pacing the wait before the
 * request is the channel's gap, and every pause and read after it ends once the whole reply has
 * arrived (@ref pacing_reply).
 *
 * @anchor gcu_reply_check
 * **Replies the commands take data from.** vqQEL412Set() and vqQEL412Dump() hand the caller
 * the reply as it came, whatever its CRC. Every command built on them that takes data or a
 * status out of the reply (vqQEL412ReadParameter(), vqQEL412GetInfo(), vqQEL412ReadEEPROM(),
 * vqQEL412ReadTime(), vqQEL412ReadTable(), vqQEL412ReadTableEx(), vqQEL412QueryUserRecord(),
 * vqQEL412QueryUserFingerPrinter(), vqQEL412QueryUserFingerPrinter2(), vqQEL412QueryMasterFP(),
 * vqQEL412GetFPInfo(), vqQEL412FPCMD(), the conversions' parameter read, and the start and
 * block requests of the dumps) checks it as polling does: the bytes received must be one frame
 * whose CRC (the two bytes before the end byte) is that of every byte before it. A wrong CRC,
 * stray bytes before the frame or a second frame in the same bytes (a late reply to an earlier
 * request) gives 1006, with the cause in CYNORLastErrorText(), and no output and no
 * `errorDetail` is written. The exchange's reads and pauses are those above, so a reply that
 * arrives in two pieces within them is taken. A count byte that names more or fewer data than
 * the frame carries does not spoil it (the data are cut where they end). The reply's sequence
 * byte is not compared with the request's, since terminals need not echo it: a late reply that
 * arrives alone, before the awaited one, is taken as the answer. Commands that only send
 * (writes, uploads, deletes, the door) take the reply's status as vqQEL412Set() does.
 * @{
 */

/**
 * Sets the unit address that every later GCU-addressed frame carries, on every channel.
 *
 * The address is process-wide, 1 when the library is loaded, and changed only by this call; it
 * is read without a lock (see @ref threads_rules). Sends nothing.
 *
 * @param[in] id The unit address; its low 16 bits go into the frames. No range is checked.
 * @return `id`, unchanged.
 */
CYNOR_API int CYNOR_CALL vqSetGcuID(int id) CYNOR_NOTHROW;

/**
 * Sends a set request (type 0x02): a command byte and an optional payload, and returns the reply
 * frame as it arrived. Every configuration, user, table and fingerprint command is a wrapper
 * around it.
 *
 * @param[in] handle The channel handle.
 * @param[in] command The command byte (low 8 bits).
 * @param[in] payload The payload; not read when `payloadLength` is 0. NULL with a positive
 *            `payloadLength`: 1001.
 * @param[in] payloadLength The payload length, 0 to 65534 (the frame's 16-bit length field also
 *            counts the command byte). Negative, above 65540, or above 65534: 1009, before any
 *            traffic and without taking a sequence number.
 * @param[out] reply Receives the reply frame and the NUL after it: it must hold the capacity plus
 *             one byte (#CYNOR_GCU_REPLY_SIZE, 65536, for the default). NULL: 1001.
 * @param[in,out] replyLength In: the capacity; below 1 means 65535. Out: the number of reply
 *                bytes received, **written as soon as the first read succeeds and updated after
 *                the follow-up read**, so it is valid also when a later check fails (1003, 1005,
 *                a status result) and holds the first read's count when the follow-up read
 *                fails. Left as it was when the transaction fails before the first read
 *                succeeded. NULL: 1001, before any traffic.
 * @param[out] errorDetail Written only for status 1: reply byte 10 plus 256 times reply byte 11.
 *             May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds; below 10 means 10.
 * @return 0 (status 0 or 5 to 255, whatever the CRC); 1001 (status 1, or a NULL argument); 1002;
 *         1003 (fewer than 13 bytes received); 1004; 1005 (the reply does not end with 0x03);
 *         1006 (status 2); 1007 (status 3); 1008 (status 4); 1009; 1025; 1026; 2225; or the
 *         operating system's error number from the purge.
 */
CYNOR_API int CYNOR_CALL vqQEL412Set(int handle, int command, const unsigned char* payload,
                                     int payloadLength, unsigned char* reply, int* replyLength,
                                     int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Sends a dump request (type 0x14): a bare payload without a command byte, and returns the
 * reply frame as it arrived. The dumps to files (vqQEL412DumpFile() and the others) loop over
 * it.
 *
 * Each of the at most two reads takes up to 1024 bytes.
 *
 * @param[in] handle The channel handle.
 * @param[in] payload The payload; not read when `payloadLength` is 0. NULL with a positive
 *            `payloadLength`: 1001.
 * @param[in] payloadLength The payload length, 0 to 65535; negative or above 65535: 1009,
 *            before any traffic.
 * @param[out] reply Receives the reply frame and the NUL after it: it must hold **2049 bytes**
 *             (#CYNOR_GCU_DUMP_REPLY_SIZE). NULL: 1001.
 * @param[out] replyLength Output only: the number of reply bytes received, written as soon as
 *             the first read succeeds and updated after the follow-up read, as for
 *             vqQEL412Set(). May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds; below 10 means 10.
 * @return The results of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412Dump(int handle, const unsigned char* payload, int payloadLength,
                                      unsigned char* reply, int* replyLength, int* errorDetail,
                                      unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Sends a polling request (type 0x10, the 13-byte frame holding only the command byte) and
 * returns the reply frame as it arrived. The event polling (vqQEL412PollingData(),
 * vqQEL437PollingData()) decodes its reply.
 *
 * Unlike set and dump, polling gathers the reply until its CRC-16 matches: up to 10 further
 * reads, 50 ms apart, within the capacity. A reply with status 0 is accepted without the length
 * and end-byte checks.
 *
 * @param[in] handle The channel handle.
 * @param[in] command The command byte (low 8 bits).
 * @param[out] reply Receives the reply frame and the NUL after it: capacity plus one byte
 *             (#CYNOR_GCU_REPLY_SIZE, 65536, for the default). NULL: 1001.
 * @param[in,out] replyLength In: the capacity; below 1 means 65535. Out: the number of reply
 *                bytes received, **written only once the reply's CRC has matched**, then also
 *                when a later check fails; left as it was otherwise (1006 for a CRC that never
 *                matched among them). NULL: 1001, before any traffic.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds; below 10 means 10.
 * @return 0 (status 0, or 5 to 255 in a reply of 13 bytes or more that ends with 0x03); 1001;
 *         1002; 1003; 1004; 1005; 1006 (the CRC never matched, or status 2); 1007; 1008; 1025;
 *         1026; 2225; or the operating system's error number from the purge.
 */
CYNOR_API int CYNOR_CALL vqQEL412PollingCommand(int handle, int command, unsigned char* reply,
                                                int* replyLength, int* errorDetail,
                                                unsigned int timeoutMs) CYNOR_NOTHROW;

/** @} */

/* ---- Node-addressed commands: clock, memory, version, maintenance ---------------------- */

/**
 * @defgroup node_commands Node-addressed commands
 * @brief The clock, memory, version, maintenance, card list and transaction log of a
 *        node-addressed terminal.
 *
 * Each command runs one or two transactions of @ref node_transactions with a reply buffer of
 * its own and returns the first non-zero result unchanged; `node` is the terminal's node number
 * (low 8 bits) and `timeoutMs` the time each read may wait (below 10 means 10).
 *
 * The terminal's clock travels as seven BCD bytes (year within the century, month, day,
 * weekday, hour, minute, second; 0x24 stands for 24), which the host sees as texts of
 * hexadecimal digits, so that each byte reads as its two decimal digits.
 * @{
 */

/**
 * Reads the terminal's clock (read frame, command 1, reply capacity 40).
 *
 * The clock bytes 0x24 0x03 0x15 0x05 0x13 0x45 0x09 give the date text `"202403155"` and the
 * time text `"134509"`. The seven bytes are taken from reply offsets 11 to 17; offsets beyond
 * the reply's data (its CRC and what follows) read as 0.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[out] dateText Receives `"20"`, the year, month and day bytes as two upper-case
 *             hexadecimal digits each, the weekday byte as one digit (two for 0x10 and above)
 *             and a NUL: **10 bytes** (11 when the weekday byte is 0x10 or more:
 *             #CYNOR_DATE_TEXT_SIZE). Written only on success. NULL: 1001.
 * @param[out] timeText Receives hour, minute and second as two digits each and a NUL: 7 bytes
 *             (#CYNOR_TIME_TEXT_SIZE). Written only on success. NULL: 1001.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 (a NULL argument) or any result of qelHWReadCommand().
 */
CYNOR_API int CYNOR_CALL qelGetDateTime(int handle, int node, char* dateText, char* timeText,
                                        unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Sets the terminal's clock (write frame, command 1, the seven clock bytes as payload).
 *
 * Each piece of the texts is the value of its leading hexadecimal digits (either case; 0 when
 * the piece begins with none, or when the text ends before it), low 8 bits, so the digits 2 and
 * 6 give the BCD byte 0x26. Nothing is range-checked. The texts qelGetDateTime() writes are
 * taken back unchanged.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] dateText Characters 2-3, 4-5 and 6-7 give year, month and day, character 8 alone
 *            the weekday (`"202403155"`); characters 0-1 are not read. Read up to its NUL, at
 *            most 9 characters. NULL: 1001.
 * @param[in] timeText Characters 0-1, 2-3 and 4-5 give hour, minute and second (`"134509"`).
 *            Read up to its NUL, at most 6 characters. NULL: 1001.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 (a NULL argument, or status 1) or any result of qelHWWriteCommand().
 */
CYNOR_API int CYNOR_CALL qelSetDateTime(int handle, int node, const char* dateText,
                                        const char* timeText, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Reads terminal memory: a write frame with command 11 names the range (4-byte request:
 * address low byte, high byte, 0x00, count with 256 sent as 0x00), then a read frame with
 * command 11 fetches it; both with the capacity 276.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[out] out Receives the data: the reply's length byte minus one bytes from reply offset
 *             11, no more than the reply carries in front of its CRC, **at most 254 bytes**
 *             (#CYNOR_NODE_DATA_SIZE).
 *             Written only on success. NULL: 1001.
 * @param[out] outLength Set to 0 first. On success the number of bytes written to `out` (0 when
 *             the length byte is 0). **After a failure** it holds 0, or the length of a reply
 *             frame that was received but rejected after its CRC matched (1001, 1003, 1005 to
 *             1008). May be NULL.
 * @param[in] address The start address: its low 16 bits are sent.
 * @param[in] count The number of bytes wanted, 1 to 256 (its low 8 bits are sent, 256 as 0).
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 or any result of the two transactions; the read frame is sent only when the
 *         write succeeded.
 */
CYNOR_API int CYNOR_CALL qelGetMemoryData(int handle, int node, unsigned char* out, int* outLength,
                                          int address, int count,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Writes terminal memory (write frame, command 12: the 4-byte memory request of
 * qelGetMemoryData(), then the data; reply capacity 30). For counts of 251 and more the frame's
 * length byte carries only the low 8 bits of the payload length plus one.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] data The `count` bytes to write. NULL: 1001.
 * @param[in] address The start address: its low 16 bits are sent.
 * @param[in] count The number of bytes, 1 to 256; 0, negative or above 256: 1009, before any
 *            traffic.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of qelHWWriteCommand().
 */
CYNOR_API int CYNOR_CALL qelSetMemoryData(int handle, int node, const unsigned char* data,
                                          int address, int count,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Reads the terminal's version: memory bytes 0 to 9, as qelGetMemoryData() reads them with a
 * fixed time-out of 1000 ms per read.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[out] version Receives **10 bytes and no NUL** (#CYNOR_NODE_VERSION_SIZE): the
 *             letters `QEL4`, memory byte 1 unchanged, the character `0`, a blank, memory byte
 *             7 unchanged, memory byte 8 plus 0x30 and memory byte 9 plus 0x30 (digit
 *             characters for values 0 to 9). Memory bytes the reply does not carry count as 0.
 *             Written only on success. NULL: 1001.
 * @param[in] reserved Not used.
 * @return 0, 1001 or any result of qelGetMemoryData().
 */
CYNOR_API int CYNOR_CALL qelGetVersion(int handle, int node, char* version,
                                       int reserved) CYNOR_NOTHROW;

/**
 * Erases the terminal's storage: write frame, command 20, with the 4-byte erase code
 * 5A A5 C3 3C that the terminal requires; reply capacity 30.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0 or any result of qelHWWriteCommand().
 */
CYNOR_API int CYNOR_CALL qelEraseFlash(int handle, int node, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Clears the terminal's transaction log: write frame, command 8, no payload; reply capacity 30.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0 or any result of qelHWWriteCommand().
 */
CYNOR_API int CYNOR_CALL qelDeleteAllLog(int handle, int node,
                                         unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Clears the terminal's card list: write frame, command 7, no payload; reply capacity 30.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0 or any result of qelHWWriteCommand() (1001 for status 1).
 */
CYNOR_API int CYNOR_CALL qelDeleteAllCard(int handle, int node,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Sends command 9 as a write frame without payload; reply capacity 30. (The restart frame
 * itself is qelRestart().)
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0 or any result of qelHWWriteCommand().
 */
CYNOR_API int CYNOR_CALL qelRestartSet(int handle, int node, unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- Node-addressed commands: card list ------------------------------------------------ */

/**
 * Adds a card given as raw bytes: write frame, command 4, a 14-byte payload of the card bytes
 * followed by 0xFF bytes; reply capacity 30.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] card The card bytes. NULL with a positive `cardLength`: 1001.
 * @param[in] cardLength The number of card bytes, 0 to 14; of a longer card only the first 14
 *            bytes are sent. Negative: 1009.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of qelHWWriteCommand().
 */
CYNOR_API int CYNOR_CALL qelAddCard(int handle, int node, const unsigned char* card, int cardLength,
                                    unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Deletes a card given as raw bytes: write frame, command 6, exactly the `cardLength` card
 * bytes as payload with no filler (normally as many as were given to qelAddCard()); reply
 * capacity 30.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] card The card bytes. NULL with a positive `cardLength`: 1001.
 * @param[in] cardLength The number of card bytes, 0 to 267; negative or above 267: 1009.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of qelHWWriteCommand().
 */
CYNOR_API int CYNOR_CALL qelDelCard(int handle, int node, const unsigned char* card, int cardLength,
                                    unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Adds a card given as digits: write frame, command 4, a 7-byte payload of the digits packed two
 * to a byte and followed by 0xFF bytes; reply capacity 30.
 *
 * Each pair of characters becomes one byte read as hexadecimal, so `12` gives 0x12; an odd
 * count ends with the last digit in the high half of its byte and 0xF in the low half. The
 * digits 12345 give 0x12 0x34 0x5F 0xFF 0xFF 0xFF 0xFF. The hexadecimal digits A to F (either
 * case) pack as their values; a pair that does not begin with a hexadecimal digit gives 0x00.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] digits The card number as digit text; read up to its NUL or `digitCount`
 *            characters, whichever comes first. NULL with a positive `digitCount`: 1001.
 * @param[in] digitCount The number of digits to pack, 0 to 14 (0 sends seven 0xFF bytes); of a
 *            longer count only 14 digits are packed. Negative: 1009.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of qelHWWriteCommand().
 */
CYNOR_API int CYNOR_CALL qelAddZCard(int handle, int node, const char* digits, int digitCount,
                                     unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Deletes a card given as digits: the payload of qelAddZCard() for the same digits, with
 * command 6.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] digits The card number as digit text, as for qelAddZCard(). NULL with a positive
 *            `digitCount`: 1001.
 * @param[in] digitCount The number of digits, 0 to 14. Negative: 1009.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of qelHWWriteCommand().
 */
CYNOR_API int CYNOR_CALL qelDelZCard(int handle, int node, const char* digits, int digitCount,
                                     unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Reads the terminal's card memory at an address: write frame, command 15, the address as a
 * 2-byte payload (low byte first), reply capacity 320. The card memory bytes stand in the reply
 * from offset 13 up to its CRC: the reply length minus 16 of them.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[out] out Receives the card memory bytes, **at most 304 bytes**
 *             (#CYNOR_CARD_DATA_SIZE). Written only on
 *             success. NULL: 1001.
 * @param[out] outLength On success the number of bytes written to `out` (0 for a reply of 16
 *             bytes or less). **After a failure** it holds 320, or the length of the rejected
 *             reply frame when the failure came after its CRC matched. May be NULL.
 * @param[in] address The card memory address: its low 16 bits are sent.
 * @param[in] reserved Not used.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 or any result of qelHWWriteCommand().
 */
CYNOR_API int CYNOR_CALL qelGetCardData(int handle, int node, unsigned char* out, int* outLength,
                                        int address, int reserved,
                                        unsigned int timeoutMs) CYNOR_NOTHROW;

/* ---- Node-addressed commands: transaction log ------------------------------------------ */

/**
 * Polls the terminal for its newest transaction-log entries and converts each into a
 * #CYNORTextLogRecord.
 *
 * Runs qelPollingCommand() with the caller's command byte and the default capacity 256. The
 * reply's data area holds the entry count at offset 10 and the entries from offset 11, each 5
 * bytes (flag byte, packed time stamp) plus the card bytes its flag byte declares (its high
 * half-byte). One record is written per entry that lies whole inside the reply, at most as many
 * as the count announces.
 *
 * Terminals store card numbers in one of two modes, chosen with `compress`: compressed (the
 * number as decimal digits packed two per byte, see #CYNORTextLogRecord::Card) or uncompressed
 * (raw card bytes).
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number; it also fills the records' `Node` field.
 * @param[in] command The command byte of the polling frame (low 8 bits).
 * @param[out] records Receives one record per entry: **up to 255 records of 60 bytes**
 *             (#CYNOR_LOG_POLL_RECORDS_SIZE). Written
 *             only on success. NULL: 1001.
 * @param[out] count On success the number of records written (0 when the terminal reports
 *             none); untouched on failure. May be NULL.
 * @param[in] compress 1 for compressed card numbers, any other value for raw card bytes.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0; 1001; 1010 (the reply's length byte, offset 9, is below 8); or any result of
 *         qelPollingCommand().
 */
CYNOR_API int CYNOR_CALL qelPolling(int handle, int node, int command, CYNORTextLogRecord* records,
                                    int* count, int compress, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Same as qelPolling() with compressed card numbers (`compress` 1).
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] command The command byte of the polling frame (low 8 bits).
 * @param[out] records Receives one record per entry: up to 255 records of 60 bytes. NULL: 1001.
 * @param[out] count On success the number of records written; untouched on failure. May be
 *             NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return The results of qelPolling().
 */
CYNOR_API int CYNOR_CALL qelPollingCompress(int handle, int node, int command,
                                            CYNORTextLogRecord* records, int* count,
                                            unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Same as qelPolling() with raw card bytes (`compress` 0).
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] command The command byte of the polling frame (low 8 bits).
 * @param[out] records Receives one record per entry: up to 255 records of 60 bytes. NULL: 1001.
 * @param[out] count On success the number of records written; untouched on failure. May be
 *             NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return The results of qelPolling().
 */
CYNOR_API int CYNOR_CALL qelPollingUnCompress(int handle, int node, int command,
                                              CYNORTextLogRecord* records, int* count,
                                              unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Reads raw bytes of the terminal's stored log at an address: write frame, command 16, the
 * address as a 2-byte payload (low byte first), reply capacity 720. The log bytes stand in the
 * reply from offset 13 up to its CRC: the reply length minus 16 of them.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[out] out Receives the log bytes, **at most 704 bytes** (#CYNOR_LOG_DATA_SIZE).
 *             Written only on success. NULL: 1001.
 * @param[out] outLength On success the number of bytes written to `out` (0 for a reply of 16
 *             bytes or less). **After a failure** it holds 720, or the length of the rejected
 *             reply frame when the failure came after its CRC matched. May be NULL.
 * @param[in] address The log address: its low 16 bits are sent.
 * @param[in] reserved Not used.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 or any result of qelHWWriteCommand().
 */
CYNOR_API int CYNOR_CALL qelGetLogData(int handle, int node, unsigned char* out, int* outLength,
                                       int address, int reserved,
                                       unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Reads the stored log at an address (as qelGetLogData()) and converts its whole entries into
 * records, carrying an entry cut off at the end of one read over to the next call.
 *
 * Stored entries stand at a fixed stride: 12 bytes in compressed mode, 19 in uncompressed mode;
 * a flag byte of 0xFF marks the end of the stored entries and ends the conversion. To walk the
 * log, call it for successive addresses and pass each call's `carryOut` and `*carryOutLength`
 * as the next call's `carryIn` and `carryInLength`, so that an entry split between two reads is
 * converted whole. The carry-out is computed from the number of whole entries, also when an
 * end marker stopped the conversion earlier.
 *
 * The Windows DLLs export this function only under the decorated name
 * `_qelGetLogRecordCall@44` (both the 32-bit and the 64-bit DLL); their import libraries map
 * this header's name onto it, and a host that uses `GetProcAddress` asks for the decorated
 * name. `libcynor.so` exports it as `qelGetLogRecordCall`.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number; it also fills the records' `Node` field.
 * @param[in] address The log address: its low 16 bits are sent.
 * @param[out] records Receives the records: **up to 59 records of 60 bytes** in compressed mode,
 *             38 in uncompressed mode (#CYNOR_LOG_READ_RECORDS_SIZE holds either). Written
 *             only on success. NULL: 1001.
 * @param[out] count On success the number of records written; untouched on failure. May be
 *             NULL.
 * @param[in] compress 1 for compressed card numbers (12-byte entries), any other value for raw
 *            card bytes (19-byte entries).
 * @param[in] carryIn The bytes carried out by the previous call, placed before the newly read
 *            bytes; not read when `carryInLength` is 0. NULL with a positive `carryInLength`:
 *            1001.
 * @param[in] carryInLength The number of carried-in bytes, 0 to one less than an entry (11 or
 *            18); negative, or a whole entry or more: 1009.
 * @param[out] carryOut Receives the bytes after the last whole entry: **at least 18 bytes**
 *             (#CYNOR_LOG_CARRY_SIZE); its
 *             first four bytes are set to 0 first. Written only on success. It may be the same
 *             buffer as `carryIn`, whose bytes are taken before anything is written. NULL: 1001.
 * @param[out] carryOutLength On success the number of carried-out bytes. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0; 1001; 1009; 1010 (the read brought fewer than 12 log bytes); or any result of
 *         qelGetLogData().
 */
CYNOR_API int CYNOR_CALL qelGetLogRecordCall(int handle, int node, int address,
                                             CYNORTextLogRecord* records, int* count, int compress,
                                             const unsigned char* carryIn, int carryInLength,
                                             unsigned char* carryOut, int* carryOutLength,
                                             unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Same as qelGetLogRecordCall() with no carried-in bytes; the carried-out bytes are discarded.
 *
 * @param[in] handle The channel handle.
 * @param[in] node The terminal's node number.
 * @param[in] address The log address: its low 16 bits are sent.
 * @param[out] records Receives the records: up to 59 records of 60 bytes in compressed mode, 38
 *             in uncompressed mode. Written only on success. NULL: 1001.
 * @param[out] count On success the number of records written; untouched on failure. May be
 *             NULL.
 * @param[in] compress 1 for compressed card numbers, any other value for raw card bytes.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0; 1001; 1010 (fewer than 12 log bytes); or any result of qelGetLogData().
 */
CYNOR_API int CYNOR_CALL qelGetLogRecord(int handle, int node, int address,
                                         CYNORTextLogRecord* records, int* count, int compress,
                                         unsigned int timeoutMs) CYNOR_NOTHROW;

/** @} */

/* ---- GCU-addressed commands: configuration --------------------------------------------- */

/**
 * @defgroup gcu_config GCU-addressed commands: configuration and clock
 * @brief The parameter and information blocks, initialisation, EEPROM, card-reader setting,
 *        clock, SRAM and remote door opening of a GCU-addressed terminal.
 *
 * Each command runs vqQEL412Set() with its command byte, a reply buffer of its own (zeroed
 * before the exchange) and a reply capacity
 * of 255, and returns the exchange's result unchanged; the reading commands write their outputs
 * only when that result is 0. `errorDetail` is written only for status 1, `timeoutMs` is the
 * time each read may wait (below 10 means 10). Byte strings the host passes are sent as they
 * are, up to the set request's 65534 payload bytes (1009 beyond, before any traffic). These
 * commands read the short reply form: the data count in reply byte 9, the data from byte 10 up
 * to the reply's CRC; a count beyond the data the reply carries is cut at them, and block or
 * clock bytes the data do not reach read as 0. The reading commands check their reply first
 * (1006 for a spoiled one, see @ref gcu_reply_check).
 * @{
 */

/**
 * Reads the terminal's parameter block (command 1, no payload).
 *
 * @param[in] handle The channel handle.
 * @param[out] parameterBlock Receives **10 bytes** (#CYNOR_PARAMETER_BLOCK_SIZE): reply
 *             bytes 10 to 19, unchanged, even when byte 9 says fewer data bytes follow; bytes
 *             beyond the reply's data (its CRC and what follows) are 0. Byte 2 is the length of
 *             the name field in the records of the terminal's stored log (vqQEL412BinToTxt()
 *             reads it). NULL: 1001.
 * @param[out] dataCount Receives reply byte 9, the number of data bytes the reply carries, cut at
 *             the data bytes in front of its CRC. May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412ReadParameter(int handle, unsigned char* parameterBlock,
                                               int* dataCount, int* errorDetail,
                                               unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Writes the terminal's parameters (command 2, the caller's bytes as payload).
 *
 * @param[in] handle The channel handle.
 * @param[in] data The bytes to send. NULL with a positive `dataLength`: 1001.
 * @param[in] dataLength The number of bytes, 0 to 65534; negative or more: 1009.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412WriteParameter(int handle, const unsigned char* data,
                                                int dataLength, int* errorDetail,
                                                unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Initialises the terminal (command 3, a one-byte payload).
 *
 * @param[in] handle The channel handle.
 * @param[in] value The payload byte: the low 8 bits of `value` (0x1FF sends 0xFF).
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412Initial(int handle, int value, int* errorDetail,
                                         unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Reads the terminal's information block (command 4, no payload).
 *
 * @param[in] handle The channel handle.
 * @param[out] info Receives **16 bytes** (#CYNOR_INFO_BLOCK_SIZE): reply bytes 10 to 25,
 *             unchanged and not interpreted,
 *             even when byte 9 says fewer data bytes follow; bytes beyond the reply's data
 *             (its CRC and what follows) are 0. NULL: 1001.
 * @param[out] dataCount Receives reply byte 9, cut at the data bytes in front of the reply's
 *             CRC. May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412GetInfo(int handle, unsigned char* info, int* dataCount,
                                         int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Writes the terminal's EEPROM (command 13, the caller's bytes as payload).
 *
 * @param[in] handle The channel handle.
 * @param[in] data The bytes to send. NULL with a positive `dataLength`: 1001.
 * @param[in] dataLength The number of bytes, 0 to 65534; negative or more: 1009.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412SetEEPROM(int handle, const unsigned char* data, int dataLength,
                                           int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Reads the terminal's EEPROM (command 14, the caller's request bytes as payload).
 *
 * @param[in] handle The channel handle.
 * @param[in] request The request bytes. NULL with a positive `requestLength`: 1001.
 * @param[in] requestLength The number of request bytes, 0 to 65534; negative or more: 1009.
 * @param[out] out Receives the reply's data: reply byte 9's count of bytes from reply byte 10,
 *             no more than the reply carries in front of its CRC, **at most 255 bytes**
 *             (#CYNOR_GCU_DATA_SIZE). Written only on success. NULL: 1001.
 * @param[out] outLength On success the number of bytes written to `out`. May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412ReadEEPROM(int handle, const unsigned char* request,
                                            int requestLength, unsigned char* out, int* outLength,
                                            int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Sets the terminal's clock (command 21, the seven clock bytes as payload: year, month, day,
 * weekday, hour, minute, second, each BCD).
 *
 * Each piece of the texts is the value of its leading hexadecimal digits (0 when it begins with
 * none, or when the text ends before it), low 8 bits, so the digits 2 and 6 give 0x26. The
 * date text `"202603152"` and the time text `"093005"` send 26 03 15 02 09 30 05; a date text
 * without a weekday character sends weekday 0. Nothing is range-checked.
 *
 * @param[in] handle The channel handle.
 * @param[in] dateText Characters 2-3, 4-5 and 6-7 give year, month and day, character 8 alone
 *            the weekday; characters 0-1 are not read. Read up to its NUL, at most 9
 *            characters. NULL: 1001.
 * @param[in] timeText Characters 0-1, 2-3 and 4-5 give hour, minute and second. Read up to its
 *            NUL, at most 6 characters. NULL: 1001.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412WriteTime(int handle, const char* dateText, const char* timeText,
                                           int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Reads the terminal's clock (command 22, no payload, reply capacity 40). The clock bytes are
 * reply bytes 10 to 16; bytes the reply lacks print as 00 (the weekday as 0).
 *
 * @param[in] handle The channel handle.
 * @param[out] dateText Receives `"20"`, year, month and day as two upper-case hexadecimal digits
 *             each, the weekday as one digit (two for a weekday byte of 0x10 or more), **a
 *             blank**, and a NUL: `"202603152 "`, **11 bytes** (12 when the weekday byte is
 *             0x10 or more: #CYNOR_GCU_DATE_TEXT_SIZE). Written only on success. NULL: 1001.
 * @param[out] timeText Receives hour, minute and second as two digits each and a NUL: 7 bytes.
 *             Written only on success. NULL: 1001.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412ReadTime(int handle, char* dateText, char* timeText,
                                          int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Sets the terminal's card reader (command 30, the caller's bytes as payload).
 *
 * @param[in] handle The channel handle.
 * @param[in] data The bytes to send. NULL with a positive `dataLength`: 1001.
 * @param[in] dataLength The number of bytes, 0 to 65534; negative or more: 1009.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412SetMifareReader(int handle, const unsigned char* data,
                                                 int dataLength, int* errorDetail,
                                                 unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Writes the terminal's SRAM (command 37, sub-code 2), in one exchange or two.
 *
 * Each exchange sends one chunk: the sub-code 0x02, the chunk's start address (32 bits, low byte
 * first), its byte count K (16 bits, low byte first) and the K data bytes. A write of at most 244
 * bytes is one chunk; a longer write sends its first 244 bytes, then, if that succeeded, all the
 * remaining bytes in a second chunk at the address plus 244 (counted in 32 bits). When the second
 * chunk fails, the first has already been written to the terminal.
 *
 * @param[in] handle The channel handle.
 * @param[in] address The start address: its low 16 bits are used.
 * @param[in] data The bytes to write. NULL with a positive `dataLength`: 1001.
 * @param[in] dataLength The number of bytes, 0 or more; each chunk holds at most 65527 bytes
 *            (a write of at most 65771 bytes). Negative, or a chunk that does not fit: 1009,
 *            before anything is sent.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009, or the result of the first exchange that failed.
 */
CYNOR_API int CYNOR_CALL vqQEL412WriteSRAM(int handle, int address, const unsigned char* data,
                                           int dataLength, int* errorDetail,
                                           unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Opens the terminal's door (command 37, the one-byte payload 0x00, sub-code 0).
 *
 * @param[in] handle The channel handle.
 * @param[in] reserved Not used: the frame is the same whatever its value.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412RemoteOpen(int handle, int reserved, int* errorDetail,
                                            unsigned int timeoutMs) CYNOR_NOTHROW;

/** @} */

/* ---- GCU-addressed commands: tables ---------------------------------------------------- */

/**
 * @defgroup gcu_tables GCU-addressed commands: tables
 * @brief Reading a whole table and writing a block at a table's start.
 *
 * A table request (the payload of vqQEL412Set()) is the table's 16-bit offset and a 16-bit
 * length, low bytes first, followed for a write by the data bytes. The table type selects the
 * offset and, for reads, the length:
 *
 * | Table type | plain bank: offset / read length | Ex bank: offset / read length |
 * |---|---|---|
 * | 1 | 0 / 160 | 256 / 160 |
 * | 2 | 256 / 128 | 512 / 128 |
 * | 3 | 512 / 256 | 768 / 256 |
 * | any other | 0 / 0 | 0 / 0 |
 *
 * The library gives the tables no structure: bytes pass through unchanged.
 * @{
 */

/**
 * Reads a table of the plain bank (command 10, reply capacity 280).
 *
 * A reply shorter than 256 bytes carries its data count in byte 9 and the data from byte 10 (no
 * more than it carries in front of its CRC); a longer one (the long form) carries the data from
 * byte 12, the reply length minus 15 of them.
 * A reply with fewer data bytes than asked for is not an error.
 *
 * @param[in] handle The channel handle.
 * @param[in] tableType The table type, 1 to 3 (see the table above).
 * @param[out] data Receives the table bytes, **at most 265 bytes** (#CYNOR_TABLE_DATA_SIZE); on
 *             success its first four
 *             bytes are set to 0 before the data are copied. Written only on success. NULL:
 *             1001.
 * @param[out] dataLength On success the number of bytes written to `data`. May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412ReadTable(int handle, int tableType, unsigned char* data,
                                           int* dataLength, int* errorDetail,
                                           unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Reads a table of the Ex bank, at offsets 256 higher than vqQEL412ReadTable() for types 1 to
 * 3; otherwise the same.
 *
 * @param[in] handle The channel handle.
 * @param[in] tableType The table type, 1 to 3.
 * @param[out] data Receives the table bytes, **at most 265 bytes** (#CYNOR_TABLE_DATA_SIZE);
 *             first four bytes set to 0
 *             on success. NULL: 1001.
 * @param[out] dataLength On success the number of bytes written to `data`. May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412ReadTableEx(int handle, int tableType, unsigned char* data,
                                             int* dataLength, int* errorDetail,
                                             unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Writes bytes at the start of a table of the plain bank (command 9, acknowledgement capacity
 * 27).
 *
 * A write of at most 244 bytes is one request; a longer one sends a first request with the first
 * 244 bytes and, if that succeeded, a second with all the remaining bytes at the offset plus
 * 244. The length field of each request is the number of data bytes it carries; nothing compares
 * it with the table's size.
 *
 * @param[in] handle The channel handle.
 * @param[in] tableType The table type: 1 to 3 write at offsets 0, 256 and 512; any other type at
 *            0.
 * @param[in] data The bytes to write. NULL with a positive `dataLength`: 1001.
 * @param[in] dataLength The number of bytes, 0 or more; each request carries at most 65530 data
 *            bytes (a write of at most 65774 bytes). Negative, or a request that does not fit:
 *            1009, before anything is sent.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009, or the first non-zero result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412WriteTable(int handle, int tableType, const unsigned char* data,
                                            int dataLength, int* errorDetail,
                                            unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Writes bytes at the start of a table of the Ex bank in one request (command 9,
 * acknowledgement capacity 27).
 *
 * @param[in] handle The channel handle.
 * @param[in] tableType The table type: 1 to 3 write at offsets 256, 512 and 768; any other type
 *            at 0.
 * @param[in] data The bytes to write. NULL with a positive `dataLength`: 1001.
 * @param[in] dataLength The number of bytes, 0 to 65530; negative or more: 1009, before any
 *            traffic.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412WriteTableEx(int handle, int tableType, const unsigned char* data,
                                              int dataLength, int* errorDetail,
                                              unsigned int timeoutMs) CYNOR_NOTHROW;

/** @} */

/* ---- GCU-addressed commands: user records ---------------------------------------------- */

/**
 * @defgroup gcu_users GCU-addressed commands: user records
 * @brief Uploading, querying and deleting the terminal's users (commands 5 to 8).
 *
 * Delete and query take the length before the data pointer, unlike the configuration
 * commands. Replies are read with a capacity of 255.
 * @{
 */

/**
 * Uploads a batch of users (command 5).
 *
 * The payload is the low byte of `count`, then per user, in input order: the identifier padded
 * with 0x00 bytes to `idFieldLength` bytes, the two `UserValue` bytes, and the name padded with
 * blanks (0x20) to `nameFieldLength` bytes; 1 + count x (idFieldLength + 2 + nameFieldLength)
 * bytes. A text exactly as long as its field fills it (the identifier then has no NUL; the name
 * field never holds one). Every user is checked before anything is sent: the first identifier
 * or name that is longer than its field ends the call, and no user of the batch is sent.
 *
 * @param[in] handle The channel handle.
 * @param[in] idFieldLength The identifier field's width in the payload and the longest
 *            identifier accepted. Compared as a signed number: a negative width refuses every
 *            text, an empty one included.
 * @param[in] nameFieldLength The name field's width and the longest name accepted, likewise.
 * @param[in] count The number of records at `users`; 0 or less sends a payload holding only the
 *            count's low byte.
 * @param[in] users `count` records of 34 bytes (#CYNORUserInputRecord). NULL with a positive
 *            `count`: 1001.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0; 1001; 1009 (the payload would exceed 65534 bytes); 1101 (an identifier is longer
 *         than `idFieldLength`); 1102 (a name is longer than `nameFieldLength`); or any result
 *         of vqQEL412Set(). 1009, 1101 and 1102 come before any traffic.
 */
CYNOR_API int CYNOR_CALL vqQEL412InsertMultiUserRecord(int handle, int idFieldLength,
                                                       int nameFieldLength, int count,
                                                       const CYNORUserInputRecord* users,
                                                       int* errorDetail,
                                                       unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Deletes a user (command 6, the caller's key bytes as payload, unchanged).
 *
 * @param[in] handle The channel handle.
 * @param[in] dataLength The number of key bytes, 0 to 65534; negative or more: 1009.
 * @param[in] data The key bytes that name the user. NULL with a positive `dataLength`: 1001.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412DeleteUserRecord(int handle, int dataLength,
                                                  const unsigned char* data, int* errorDetail,
                                                  unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Queries a user (command 7, the caller's key bytes as payload, unchanged).
 *
 * @param[in] handle The channel handle.
 * @param[in] dataLength The number of key bytes, 0 to 65534; negative or more: 1009.
 * @param[in] data The key bytes that name the user. NULL with a positive `dataLength`: 1001.
 * @param[out] out Receives the reply's data: reply byte 9's count of bytes from reply byte 10,
 *             no more than the reply carries in front of its CRC, **at most 255 bytes**
 *             (#CYNOR_GCU_DATA_SIZE). Written only on success. NULL: 1001.
 * @param[out] outLength On success the number of bytes written to `out`. May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412QueryUserRecord(int handle, int dataLength,
                                                 const unsigned char* data, unsigned char* out,
                                                 int* outLength, int* errorDetail,
                                                 unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Deletes every user (command 8, no payload).
 *
 * @param[in] handle The channel handle.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412DeleteAllUserRecord(int handle, int* errorDetail,
                                                     unsigned int timeoutMs) CYNOR_NOTHROW;

/** @} */

/* ---- GCU-addressed commands: events --------------------------------------------------- */

/**
 * @defgroup gcu_events GCU-addressed commands: events
 * @brief Polling a terminal for its new events, decoded into #CYNOREventRecord records.
 *
 * One polling exchange (vqQEL412PollingCommand(), a reply buffer of 1024 bytes of the command's
 * own and a capacity of 1023) returns whatever events the terminal reports; the library keeps
 * no event state. A reply whose byte 9 is not 0 (short form) holds the number of events E in
 * byte 10 and the events from byte 11; one whose byte 9 is 0 (long form) holds E in byte 12 and
 * the events from byte 13. The events lie back to back and all have the size
 * (reply length - 14) / E; event bytes that would lie in the reply's CRC or beyond read as 0. A
 * reply whose bytes are too few for the E events it announces (that size below 1) gives no
 * record and a `count` of 0, never a count of records that were not written: the terminal has
 * handed over its events with that reply, and the host sees that none arrived whole. Each
 * event's time stamp, a 32-bit word (low byte first) with the second in bits 0-5, minute 6-11, hour
 * 12-16, day 17-21, month 22-25 and the year from 2000 in bits 26-31, becomes the record's decimal
 * date and time texts.
 * @{
 */

/**
 * Polls a QEL412 terminal for its new events.
 *
 * A QEL412 event: bytes 0-3 the time stamp; byte 4 the status byte (bit 0 `FlagBit`, bits 1-3
 * `FlagLow`, bits 4-7 `FlagHigh`); byte 5 the code byte (bits 4-7 `CodeA`, bits 0-3 `CodeB`);
 * from byte 6 the event text, ended by a NUL.
 *
 * @param[in] handle The channel handle.
 * @param[in] command The polling command byte (low 8 bits).
 * @param[out] records Receives one 41-byte record per event the reply announces, **up to 255
 *             records** (#CYNOR_EVENT_RECORDS_SIZE); the polling never writes past the records
 *             announced, nor past the 41 bytes of a record (see #CYNOREventRecord for the bytes
 *             it leaves). No record is written when the reply announces none, or when its
 *             events would be shorter than one byte. Written only on success. NULL: 1001,
 *             before any traffic.
 * @param[out] count Receives the number of records written (0 to 255): E, the number of events
 *             the reply announces, whenever the bytes that arrived hold them, and **0 when
 *             they cannot** ((reply length - 14) / E below 1: a count byte that announces more
 *             events than arrived). Written only on success. May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, or any result of vqQEL412PollingCommand(), returned unchanged; on a failure
 *         neither `count` nor `records` is written.
 */
CYNOR_API int CYNOR_CALL vqQEL412PollingData(int handle, int command, CYNOREventRecord* records,
                                             int* count, int* errorDetail,
                                             unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Polls a QEL437 terminal for its new events: as vqQEL412PollingData(), with the QEL437 event
 * layout.
 *
 * A QEL437 event: byte 0 the status byte (bit 0 `FlagBit`, bits 1-2 `FlagLow`, bit 3
 * `FlagHigh`); byte 1 `CodeB`; bytes 2-3 not read; bytes 4-7 the time stamp; byte 8 `CodeA`;
 * from byte 9 the event text, ended by a NUL.
 *
 * @param[in] handle The channel handle.
 * @param[in] command The polling command byte (low 8 bits).
 * @param[out] records Receives one 41-byte record per event the reply announces, **up to 255
 *             records** (#CYNOR_EVENT_RECORDS_SIZE), never more than announced and never more
 *             than 41 bytes each. Written only on success. NULL: 1001, before any traffic.
 * @param[out] count Receives the number of records written, as for vqQEL412PollingData(): E,
 *             or 0 when the bytes that arrived cannot hold the E events announced. Written
 *             only on success. May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return The results of vqQEL412PollingData().
 */
CYNOR_API int CYNOR_CALL vqQEL437PollingData(int handle, int command, CYNOREventRecord* records,
                                             int* count, int* errorDetail,
                                             unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Decodes a polling reply the host received itself (vqQEL412PollingCommand()) as
 * vqQEL412PollingData() (`model` 412) or vqQEL437PollingData() (`model` 437) decode theirs, and
 * tells whether the reply is made of exactly the events it announces in that model's layout:
 * what a host needs to tell events from the reply of a terminal of the other model, or of a
 * node-addressed terminal, which a poll cannot see.
 *
 * The records and the count are those the polling export would write for the same reply. The
 * reply fits when its bytes are the frame's (13 for a short form, 15 for a long form), the count
 * byte and E events of one size S that holds the model's fields and a text ended by a NUL
 * inside each event (S at least 7 for QEL412, 10 for QEL437); a reply that announces no event
 * fits only when it carries nothing else (14 bytes); one marked long (byte 9 is 0) fits only
 * from 256 bytes on, the size from which replies take the long form. A reply shorter than a
 * frame gives no record and does not fit. The function sends nothing and reads only the
 * `replyLength` bytes.
 *
 * @param[in] reply The reply frame as vqQEL412PollingCommand() stored it. NULL: 1001.
 * @param[in] replyLength The reply's length, as vqQEL412PollingCommand() stored it: 0 to 65535
 *            (#CYNOR_GCU_REPLY_CAPACITY); negative or more: 1009.
 * @param[in] model 412 or 437; anything else: 1001.
 * @param[out] records Receives one record per event, as vqQEL412PollingData() writes them, **up
 *             to 255 records** (#CYNOR_EVENT_RECORDS_SIZE). NULL: 1001.
 * @param[out] count Receives the number of records written, as vqQEL412PollingData()'s `count`.
 *             May be NULL.
 * @param[out] fits Receives 1 when the reply fits the model's events, 0 when it does not. May
 *             be NULL.
 * @return 0; 1001 or 1009 for an argument refused, with nothing written.
 */
CYNOR_API int CYNOR_CALL CYNORDecodeEvents(const unsigned char* reply, int replyLength, int model,
                                           CYNOREventRecord* records, int* count,
                                           int* fits) CYNOR_NOTHROW;

/** @} */

/* ---- GCU-addressed commands: fingerprint templates ------------------------------------- */

/**
 * @defgroup gcu_fingerprints GCU-addressed commands: fingerprint templates
 * @brief Uploading users with two fingerprint templates each, querying a user's templates,
 *        the master fingerprint, and the terminal's fingerprint module.
 *
 * Two template sizes exist: 120-byte templates (the first form, #CYNORFingerprintTemplate) and
 * 384-byte templates (the second form and the 527 upload, #CYNORFingerprintTemplate2), each
 * followed by a 16-bit value. Every function runs one vqQEL412Set() exchange: command 31 for the
 * uploads, 32 for the user queries, 34 for the module information, 35 for the master
 * fingerprint and 36 for module commands. Outputs are written only on success. Over a serial
 * channel the replies of vqQEL412QueryUserFingerPrinter2() (821 bytes) and
 * vqQEL412QueryMasterFP() (787 bytes) are longer than a set exchange can receive there and end in
 * 1005; over TCP they arrive whole.
 * @{
 */

/**
 * Uploads users with two first-form templates each (command 31, reply capacity 255).
 *
 * The request is the low byte of `count`, then one entry per record in the caller's order:
 * the identifier padded with 0x00 bytes to `idFieldLength` bytes, the two user-value bytes, the
 * name padded with blanks to `nameFieldLength` bytes, then record bytes 34 onward (both
 * templates with their values, 244 bytes). An upload larger than one request buffer is sent
 * whole, up to the set request's 65534 payload bytes. Every record is checked before anything
 * is sent.
 *
 * @param[in] handle The channel handle.
 * @param[in] idFieldLength The identifier field's width in each entry and the longest
 *            identifier accepted.
 * @param[in] nameFieldLength The name field's width and the longest name accepted.
 * @param[in] count The number of records; 0 or less sends a request holding only the count
 *            byte.
 * @param[in] records `count` records of 278 bytes (#CYNORFingerprintUserRecord), one after
 *            another. NULL with a positive `count`: 1001.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0; 1001; 1009 (the request would exceed 65534 bytes); 1101 (an identifier is longer
 *         than `idFieldLength`); 1102 (a name is longer than `nameFieldLength`); or any result
 *         of vqQEL412Set(). 1009, 1101 and 1102 come before any traffic, and nothing of the
 *         batch is sent then.
 */
CYNOR_API int CYNOR_CALL
vqQEL412InsertMultiUserFingerPrinter(int handle, int idFieldLength, int nameFieldLength, int count,
                                     const CYNORFingerprintUserRecord* records, int* errorDetail,
                                     unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Uploads users with two second-form templates each (command 31, reply capacity 255): as
 * vqQEL412InsertMultiUserFingerPrinter(), with 806-byte records whose bytes 34 onward (772
 * bytes) follow the name field of each entry.
 *
 * @param[in] handle The channel handle.
 * @param[in] idFieldLength The identifier field's width in each entry and the longest
 *            identifier accepted.
 * @param[in] nameFieldLength The name field's width and the longest name accepted.
 * @param[in] count The number of records; 0 or less sends a request holding only the count
 *            byte.
 * @param[in] records `count` records of 806 bytes (#CYNORFingerprintUserRecord2). NULL with a
 *            positive `count`: 1001.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return The results of vqQEL412InsertMultiUserFingerPrinter().
 */
CYNOR_API int CYNOR_CALL
vqQEL412InsertMultiUserFingerPrinter2(int handle, int idFieldLength, int nameFieldLength, int count,
                                      const CYNORFingerprintUserRecord2* records, int* errorDetail,
                                      unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Uploads users with two second-form templates each to a 527 terminal (command 31, reply
 * capacity 255), whose entries have their own user header.
 *
 * Entry: a 14-byte identifier area (the identifier, then one colon 0x3A, then 0xFF bytes; an
 * identifier of 14 characters fills the area and gets no colon, a longer one, which only the
 * first record may have, is cut to its first 14 characters), the two user-value bytes, two
 * 0x00 bytes, the name field of `nameFieldLength` bytes (the name, then blanks up to the 16th
 * byte of the field, then 0x00 bytes beyond it), then record bytes 34 to 805 (both templates
 * with their values). An entry is `nameFieldLength` + 790 bytes.
 *
 * @param[in] handle The channel handle.
 * @param[in] idFieldLength The longest identifier accepted **in the first record**; every later
 *            record's identifier may have at most 14 characters. It plays no part in the
 *            layout.
 * @param[in] nameFieldLength The name field's width and the longest name accepted.
 * @param[in] count The number of records; 0 or less sends a request holding only the count
 *            byte.
 * @param[in] records `count` records of 806 bytes (#CYNORFingerprintUserRecord2). NULL with a
 *            positive `count`: 1001.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0; 1001; 1009; 1101 (the first identifier is longer than `idFieldLength`, or a later
 *         one longer than 14 characters); 1102; or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL
vqQEL412InsertMultiUserFingerPrinter527(int handle, int idFieldLength, int nameFieldLength,
                                        int count, const CYNORFingerprintUserRecord2* records,
                                        int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Queries a user's two first-form templates (command 32, the caller's key bytes as request,
 * reply capacity 511).
 *
 * The reply carries one 278-byte user record from reply byte 12; the templates are copied from
 * reply bytes 46-167 and 168-289.
 *
 * @param[in] handle The channel handle.
 * @param[in] keyLength The number of key bytes, 0 to 65534; negative or more: 1009.
 * @param[in] key The key bytes that name the user. NULL with a positive `keyLength`: 1001.
 * @param[out] firstTemplate Receives the first template with its value, 122 bytes; bytes the
 *             reply's data do not reach (its CRC and what follows) are 0. Written only on
 *             success. NULL: 1001.
 * @param[out] secondTemplate Receives the second template with its value, 122 bytes, likewise.
 *             Written only on success. NULL: 1001.
 * @param[out] recordSizeOut Receives 278, the size of the user record, on success. May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412QueryUserFingerPrinter(int handle, int keyLength,
                                                        const unsigned char* key,
                                                        CYNORFingerprintTemplate* firstTemplate,
                                                        CYNORFingerprintTemplate* secondTemplate,
                                                        int* recordSizeOut, int* errorDetail,
                                                        unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Queries a user's two second-form templates (command 32, the caller's key bytes as request,
 * reply capacity 1023).
 *
 * The reply carries one 806-byte user record from reply byte 12; the templates are copied from
 * reply bytes 46-431 and 432-817. Over a serial channel this reply cannot arrive whole (1005).
 *
 * @param[in] handle The channel handle.
 * @param[in] keyLength The number of key bytes, 0 to 65534; negative or more: 1009.
 * @param[in] key The key bytes that name the user. NULL with a positive `keyLength`: 1001.
 * @param[out] firstTemplate Receives the first template with its value, 386 bytes; bytes the
 *             reply's data do not reach (its CRC and what follows) are 0. Written only on
 *             success. NULL: 1001.
 * @param[out] secondTemplate Receives the second template with its value, 386 bytes, likewise.
 *             Written only on success. NULL: 1001.
 * @param[out] recordSizeOut Receives 806, the size of the user record, on success. May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412QueryUserFingerPrinter2(int handle, int keyLength,
                                                         const unsigned char* key,
                                                         CYNORFingerprintTemplate2* firstTemplate,
                                                         CYNORFingerprintTemplate2* secondTemplate,
                                                         int* recordSizeOut, int* errorDetail,
                                                         unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Queries the terminal's master fingerprint (command 35, the one-byte request 0x01, reply
 * capacity 1023). The reply's data from byte 12 are two second-form templates: reply bytes
 * 12-397 and 398-783. Over a serial channel this reply cannot arrive whole (1005).
 *
 * @param[in] handle The channel handle.
 * @param[out] firstTemplate Receives the first template with its value, 386 bytes; bytes the
 *             reply's data do not reach (its CRC and what follows) are 0. Written only on
 *             success. NULL: 1001.
 * @param[out] secondTemplate Receives the second template with its value, 386 bytes, likewise.
 *             Written only on success. NULL: 1001.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0; 1001; 2225 (a valid reply of 14 bytes or fewer, too short to carry the templates;
 *         nothing is written); or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412QueryMasterFP(int handle, CYNORFingerprintTemplate2* firstTemplate,
                                               CYNORFingerprintTemplate2* secondTemplate,
                                               int* errorDetail,
                                               unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Replaces the terminal's master fingerprint (command 35, reply capacity 255): a 773-byte
 * request of the byte 0x02, the first template and the second.
 *
 * @param[in] handle The channel handle.
 * @param[in] firstTemplate The first template with its value, 386 bytes. NULL: 1001.
 * @param[in] secondTemplate The second template with its value, 386 bytes. NULL: 1001.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412UpdateMasterFP(int handle,
                                                const CYNORFingerprintTemplate2* firstTemplate,
                                                const CYNORFingerprintTemplate2* secondTemplate,
                                                int* errorDetail,
                                                unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Reads the fingerprint module's information block (command 34, no payload, reply capacity
 * 255).
 *
 * @param[in] handle The channel handle.
 * @param[out] info Receives **16 bytes** (#CYNOR_INFO_BLOCK_SIZE): reply bytes 10 to 25,
 *             unchanged (bytes beyond the
 *             reply's data, its CRC and what follows, are 0). Written only on success. NULL:
 *             1001.
 * @param[out] dataCount Receives reply byte 9, the reply's data count (0 to 255) cut at the
 *             data bytes in front of its CRC, on success.
 *             May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412GetFPInfo(int handle, unsigned char* info, int* dataCount,
                                           int* errorDetail, unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Sends a command to the terminal's fingerprint module (command 36, the caller's bytes as
 * request, unchanged; reply capacity 255).
 *
 * @param[in] handle The channel handle.
 * @param[in] commandBytes The module command. NULL with a positive `commandLength`: 1001.
 * @param[in] commandLength The number of command bytes, 0 to 65534; negative or more: 1009.
 * @param[out] replyData Receives the reply's data: reply byte 9's count of bytes from reply
 *             byte 10, no more than the reply carries in front of its CRC, **at most 255
 *             bytes** (#CYNOR_GCU_DATA_SIZE). Written only on success. NULL: 1001.
 * @param[out] replyDataLength Receives that count on success (0 when the reply carries no data
 *             bytes, `replyData` then untouched). May be NULL.
 * @param[out] errorDetail Written only for status 1. May be NULL.
 * @param[in] timeoutMs How long each read may wait, in milliseconds.
 * @return 0, 1001, 1009 or any result of vqQEL412Set().
 */
CYNOR_API int CYNOR_CALL vqQEL412FPCMD(int handle, const unsigned char* commandBytes,
                                       int commandLength, unsigned char* replyData,
                                       int* replyDataLength, int* errorDetail,
                                       unsigned int timeoutMs) CYNOR_NOTHROW;

/** @} */

/* ---- GCU-addressed commands: dumps and text conversion --------------------------------- */

/**
 * @defgroup gcu_dumps GCU-addressed commands: dumps and text conversion
 * @brief Streaming a terminal's stores into binary files, and converting dumped logs to text.
 *
 * **Dumps** (vqQEL412DumpFile(), vqQEL412DumpLegalCard(), vqQEL412DumpEventLog()) differ only
 * in the store they ask for. Each sends the start request (0x01 and the store's kind byte)
 * through vqQEL412Dump(), creates the dump file (replacing a file of that name), then sends
 * next-block requests (0x02) and appends each block's file bytes to the file, with nothing
 * before, between or after them: from a reply shorter than 256 bytes, reply byte 9 minus 3
 * bytes from reply byte 13, no more than it carries in front of its CRC; from a longer reply,
 * its length minus 18 bytes from reply byte 15.
 * The data of the start reply are not written. The dump ends:
 *
 * - with 0 at a short block whose byte 9 is below 9 (fewer than 6 file bytes, which are
 *   dropped), or at a block request that the terminal answers with status 1 to 4 (`errorDetail`
 *   then holds the detail of a status-1 answer);
 * - with that failure's code when a block request fails in any other way (a time-out, a failed
 *   read or write, a reply too short or without its end byte, or 1006 for a reply that is no
 *   single frame with a matching CRC, see @ref gcu_reply_check); the blocks written so far stay
 *   in the file, a spoiled block is not written;
 * - with 1023 when the file cannot be created (the terminal has already accepted the start
 *   request then) or a write to it fails.
 *
 * A failing start request is returned before any file exists.
 *
 * **A dump to the host** (CYNORDumpStore()) runs the same requests, block checks and end rules
 * and hands each block's file bytes to a callback of the host instead of a file; unlike the
 * dumps to files it returns the result of any block request that fails, a failing status
 * included, so the host knows whether it holds the whole store.
 *
 * @anchor dump_files
 * **Output files.** A dump writes its file in place, as it goes: a file of that name is
 * emptied once the start request has succeeded, and a dump cut short keeps the blocks that
 * arrived, so a host sees what a failing terminal did send (write to a fresh name and rename it
 * when the result is 0 to keep an older file until a dump is complete). Both kinds of output
 * follow two rules:
 *
 * - A final path component that is a symbolic link, and each link of a chain it starts, is
 *   followed only when the caller's user owns the link or its folder is not both sticky and
 *   world-writable (the rule of Linux's `fs.protected_symlinks`, kept also where that setting
 *   is off): a link another user planted in `/tmp` gives 1023, with the cause, and nothing is
 *   written. Windows has no such folders, and no link is refused there.
 * - A conversion whose text file is its binary file, through any path, hard link or symbolic
 *   link (the same file of the same volume), gives 1023 before either file is changed.
 *
 * **Conversions** (vqQEL412BinToTxt(), vqQEL412BinToTxt2(), CYNORBinToText()) read a binary
 * file of records of L + 6 bytes, L being byte 2 of the terminal's parameter block
 * (vqQEL412ReadParameter()) or, for CYNORBinToText(), the length the host gives, and write one
 * text line per record. A record is a 32-bit time stamp (low byte first, laid out as
 * the event time stamps of @ref gcu_events are), a first and a second value byte, and an L-byte
 * name. The line is `"20YY/MM/DD hh:mm:ss"`, four blanks, the first value with at least two
 * decimal digits, four blanks, the second value likewise, four blanks, the name up to its first
 * NUL (at most L characters) and CR LF (0x0D 0x0A). A record cut short at the end of the file
 * is completed with zero bytes. For example, with the values 7 and 123 and the name ANN:
 *
 * @verbatim
   2012/03/15 08:30:00    07    123    ANN
   @endverbatim
 * @{
 */

/** CYNORDumpStore(): the legal-card list (the kind byte of vqQEL412DumpLegalCard()). */
#define CYNOR_DUMP_LEGAL_CARDS 1
/** CYNORDumpStore(): the file store (the kind byte of vqQEL412DumpFile()). */
#define CYNOR_DUMP_FILE 2
/** CYNORDumpStore(): the event log (the kind byte of vqQEL412DumpEventLog()). */
#define CYNOR_DUMP_EVENT_LOG 3

/**
 * Receives a dump of CYNORDumpStore(), block by block.
 *
 * It is called first with `bytes` NULL and `length` 0 once the terminal has accepted the start
 * request (a host that writes a file creates it then, as the dumps to files do), then once for
 * each block with that block's file bytes, in the order the terminal sends them (a block whose
 * count names bytes its frame does not carry, and so brings none, is not handed over). It runs on
 * the thread that called CYNORDumpStore(), between two block requests, and must not use that
 * channel. It must not keep the `bytes` pointer after it returns. An exception it throws ends
 * the dump with 1002.
 *
 * @param context The `context` given to CYNORDumpStore(), unchanged.
 * @param bytes The block's file bytes, valid only during the call; NULL for the start.
 * @param length The number of bytes: 0 for the start, then 1 to #CYNOR_DUMP_BLOCK_SIZE.
 * @return Non-zero to go on; 0 stops the dump here: no further block is asked for and
 *         CYNORDumpStore() returns 0.
 */
typedef int(CYNOR_CALL* CYNORDumpBlockCallback)(void* context, const unsigned char* bytes,
                                                int length);

/**
 * Dumps one of the terminal's stores to the host, handing each block's file bytes to
 * `callback` as it arrives (see @ref gcu_dumps): the requests, the block checks and the end of
 * the dump are those of vqQEL412DumpFile(), and the callback receives exactly the bytes that
 * export writes to its file. No file is opened.
 *
 * @param[in] handle The channel handle.
 * @param[in] kind The store: #CYNOR_DUMP_LEGAL_CARDS, #CYNOR_DUMP_FILE or
 *            #CYNOR_DUMP_EVENT_LOG; any other value: 1001, nothing sent.
 * @param[in] callback Receives the start and the blocks (#CYNORDumpBlockCallback). NULL: 1001,
 *            nothing sent.
 * @param[in] context Passed to every call of `callback`, unchanged. May be NULL.
 * @param[out] errorDetail Written when a dump request meets status 1. May be NULL.
 * @param[in] timeoutMs How long each read of every dump request may wait, in milliseconds;
 *            below 10 means 10.
 * @return 0 when the terminal sent its last block (a short block with fewer than 6 file
 *         bytes, which are dropped) or when `callback` returned 0; 1001; the result of a
 *         failing start request (any result of vqQEL412Dump(); `callback` is not called then);
 *         the result of the first block request that fails, after the blocks before it were
 *         handed over: a time-out, a channel failure, 1001 and 1006 to 1008 for a failing
 *         status (`errorDetail` then holds a status-1 answer's detail), or 1006 for a reply that
 *         is no single frame with a matching CRC (see @ref gcu_reply_check; the spoiled block is
 *         not handed over); 1002 when `callback` throws.
 */
CYNOR_API int CYNOR_CALL CYNORDumpStore(int handle, int kind, CYNORDumpBlockCallback callback,
                                        void* context, int* errorDetail,
                                        unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Dumps the terminal's file store into a binary file (kind byte 0x02).
 *
 * @param[in] handle The channel handle.
 * @param[in] fileName Path of the dump file to create, NUL-terminated; a file of that name is
 *            replaced. NULL: 1001.
 * @param[out] errorDetail Written whenever a dump request meets status 1, also by the block
 *             request that ends the dump. May be NULL.
 * @param[in] timeoutMs How long each read of every dump request may wait, in milliseconds;
 *            below 10 means 10.
 * @return 0; 1001; 1023 (the file cannot be created or written, or is a link not followed: see
 *         @ref dump_files); the result of a failing start request (any result of
 *         vqQEL412Dump(), no file created); or the code of a channel failure that cut the dump
 *         short.
 */
CYNOR_API int CYNOR_CALL vqQEL412DumpFile(int handle, const char* fileName, int* errorDetail,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Dumps the terminal's legal-card list into a binary file (kind byte 0x01); otherwise as
 * vqQEL412DumpFile().
 *
 * @param[in] handle The channel handle.
 * @param[in] fileName Path of the dump file to create; a file of that name is replaced. NULL:
 *            1001.
 * @param[out] errorDetail Written whenever a dump request meets status 1. May be NULL.
 * @param[in] timeoutMs How long each read of every dump request may wait, in milliseconds.
 * @return The results of vqQEL412DumpFile().
 */
CYNOR_API int CYNOR_CALL vqQEL412DumpLegalCard(int handle, const char* fileName, int* errorDetail,
                                               unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Dumps the terminal's event log into a binary file (kind byte 0x03); otherwise as
 * vqQEL412DumpFile().
 *
 * @param[in] handle The channel handle.
 * @param[in] fileName Path of the dump file to create; a file of that name is replaced. NULL:
 *            1001.
 * @param[out] errorDetail Written whenever a dump request meets status 1. May be NULL.
 * @param[in] timeoutMs How long each read of every dump request may wait, in milliseconds.
 * @return The results of vqQEL412DumpFile().
 */
CYNOR_API int CYNOR_CALL vqQEL412DumpEventLog(int handle, const char* fileName, int* errorDetail,
                                              unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Converts a binary record file (such as a dumped event log) into a text file, one line per
 * record (see @ref gcu_dumps for the record and the line).
 *
 * First reads the terminal's parameter block with vqQEL412ReadParameter() (5000 ms per read)
 * for L; a failure there is returned before any file is touched. Then it opens the binary file
 * and creates the text file (replacing a file of that name); when the binary file cannot be
 * opened, the text file is still created and left empty, and the result is 1023. A read error
 * later in the binary file also gives 1023, the text file then holding the lines converted
 * before it. Every line is written whole, whatever L (0 to 255). A text file that is the
 * binary file itself, or a link the library does not follow, gives 1023 with both files as
 * they were (see @ref dump_files).
 *
 * @param[in] handle The channel to the terminal whose parameter block gives L.
 * @param[in] binFileName Path of the binary record file to read. NULL: 1001.
 * @param[in] textFileName Path of the text file to create. NULL: 1001.
 * @param[out] errorDetail Passed to the parameter read: written only for status 1. May be NULL.
 * @param[in] timeoutMs Not used: the parameter read always waits 5000 ms.
 * @return 0; 1001; 1023 (the binary file cannot be opened or read, the text file cannot be
 *         created or written, is the binary file, or is a link not followed); or any result of
 *         vqQEL412ReadParameter().
 */
CYNOR_API int CYNOR_CALL vqQEL412BinToTxt(int handle, const char* binFileName,
                                          const char* textFileName, int* errorDetail,
                                          unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Converts a binary record file into a text file as vqQEL412BinToTxt() does, adding to each line
 * the 16-bit value of the record's last two bytes.
 *
 * The records have the same size, L + 6 bytes; the value is offsets L + 4 (low byte) and L + 5
 * (high byte), which lie inside the name area, so a name that fills all L bytes prints them as
 * characters as well. Each line is the first form's up to and including the name, then four
 * blanks, the value as five decimal digits (with leading zeros), and CR LF.
 *
 * @param[in] handle The channel to the terminal whose parameter block gives L.
 * @param[in] binFileName Path of the binary record file to read. NULL: 1001.
 * @param[in] textFileName Path of the text file to create. NULL: 1001.
 * @param[out] errorDetail Passed to the parameter read: written only for status 1. May be NULL.
 * @param[in] timeoutMs Not used: the parameter read always waits 5000 ms.
 * @return The results of vqQEL412BinToTxt().
 */
CYNOR_API int CYNOR_CALL vqQEL412BinToTxt2(int handle, const char* binFileName,
                                           const char* textFileName, int* errorDetail,
                                           unsigned int timeoutMs) CYNOR_NOTHROW;

/**
 * Converts a binary record file into a text file with a record size the host names: no terminal
 * is asked, so a dumped log converts without a channel when the host knows the length of its
 * name field.
 *
 * The records are `nameLength` + 6 bytes, and the files, the lines and the results are those of
 * vqQEL412BinToTxt() (`withValue` 0) or vqQEL412BinToTxt2() (`withValue` 1) for a terminal whose
 * parameter block holds `nameLength` in byte 2.
 *
 * @param[in] binFileName Path of the binary record file to read. NULL: 1001.
 * @param[in] textFileName Path of the text file to create. NULL: 1001.
 * @param[in] nameLength L, the length of each record's name field: 0 to 255
 *            (#CYNOR_NAME_FIELD_SIZE); anything else: 1001, before any file is touched.
 * @param[in] withValue 0 for the lines of vqQEL412BinToTxt(), 1 for those of
 *            vqQEL412BinToTxt2() (the 16-bit value of the record's last two bytes added);
 *            anything else: 1001, before any file is touched.
 * @return 0; 1001 (a NULL name, or `nameLength` or `withValue` out of range); 1023 (the binary
 *         file cannot be opened or read, the text file cannot be created or written, is the
 *         binary file, or is a link not followed: see @ref dump_files).
 */
CYNOR_API int CYNOR_CALL CYNORBinToText(const char* binFileName, const char* textFileName,
                                        int nameLength, int withValue) CYNOR_NOTHROW;

/** @} */

/* ---- Sample exports -------------------------------------------------------------------- */

/**
 * @defgroup samples Sample exports
 * @brief Exports with no behaviour of their own, kept for hosts that look them up.
 * @{
 */

/**
 * A sample function.
 *
 * @return 42.
 */
CYNOR_API int CYNOR_CALL fnCYNOR(void) CYNOR_NOTHROW;

/**
 * A sample function.
 *
 * @return 42.
 */
CYNOR_API int CYNOR_CALL fnQEL4(void) CYNOR_NOTHROW;

/** A sample variable: 0 when the library is loaded, never changed by the library. */
CYNOR_API extern int nCYNOR;
/** A sample variable: 0 when the library is loaded, never changed by the library. */
CYNOR_API extern int nQEL4;

/** @} */

#ifdef __cplusplus
} /* extern "C" */

/**
 * @ingroup samples
 * An empty sample class: no data, no bases, no virtual functions. Its constructor and assignment
 * operator are exported (under the Windows C++ names in the DLLs, such as `??0CCYNOR@@QAE@XZ` in
 * the 32-bit one and `??0CCYNOR@@QEAA@XZ` in the 64-bit one).
 */
class CYNOR_API CCYNOR {
public:
    /** Constructs the empty object. */
    CCYNOR();
    /**
     * Copies nothing.
     * @param other The object assigned from.
     * @return This object.
     */
    CCYNOR& operator=(const CCYNOR& other);
};

/**
 * @ingroup samples
 * An empty sample class, as #CCYNOR.
 */
class CYNOR_API CQEL4 {
public:
    /** Constructs the empty object. */
    CQEL4();
    /**
     * Copies nothing.
     * @param other The object assigned from.
     * @return This object.
     */
    CQEL4& operator=(const CQEL4& other);
};
#endif

#endif /* CYNOR_H */
