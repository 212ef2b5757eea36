"""The buffer sizes of include/cynor.h (its CYNOR_*_SIZE and CYNOR_*_CAPACITY macros),
named as there without the prefix; the export-table test compares them with the header."""

# CYNORLastErrorText(): the text and its NUL, at most.
LAST_ERROR_TEXT_SIZE = 256
# An address text of the opens (a dotted IPv4 address or `"COMn"`), with its NUL, at most.
ADDRESS_TEXT_SIZE = 20
# A serial port name `"COMn"` with its NUL, at most.
SERIAL_NAME_SIZE = 16
# CYNORMapSerialPort(): a device path with its NUL, at most.
DEVICE_PATH_SIZE = 4096
# CYNORReadData(): the maximum read when the caller asks for 0 or less.
RAW_READ_CAPACITY = 65530
# CYNORReadData(): the buffer for the default maximum.
RAW_READ_SIZE = 65531
# qelReadData(): the maximum read when the caller asks for 0 or less.
QEL_READ_CAPACITY = 276
# qelReadData(): the buffer for the default maximum.
QEL_READ_SIZE = 277
# qelHWReadCommand(), qelHWWriteCommand(): the default reply capacity.
NODE_REPLY_CAPACITY = 276
# qelHWReadCommand(), qelHWWriteCommand(): the reply buffer for the default capacity.
NODE_REPLY_SIZE = 277
# qelPollingCommand(): the default reply capacity.
NODE_POLL_REPLY_CAPACITY = 256
# qelPollingCommand(): the reply buffer for the default capacity.
NODE_POLL_REPLY_SIZE = 257
# qelHWWriteCommand(): the longest payload of a node-addressed write frame.
NODE_PAYLOAD_SIZE = 267
# qelHWReadCommandEX(), qelGetMemoryData(): the reply data a node-addressed read returns.
NODE_DATA_SIZE = 254
# qelGetDateTime(): the date text `"20YYMMDDW"` and its NUL (a second weekday digit for a ...
DATE_TEXT_SIZE = 11
# qelGetDateTime(), vqQEL412ReadTime(): the time text `"hhmmss"` and its NUL.
TIME_TEXT_SIZE = 7
# qelSetMemoryData(): the most bytes one memory write takes.
MEMORY_WRITE_SIZE = 256
# qelGetVersion(): the version bytes (no NUL).
NODE_VERSION_SIZE = 10
# qelAddCard(): the most card bytes sent.
CARD_SIZE = 14
# qelAddZCard(), qelDelZCard(): the most digits packed.
CARD_DIGITS_SIZE = 14
# qelGetCardData(): the card memory bytes.
CARD_DATA_SIZE = 304
# qelGetLogData(): the log bytes.
LOG_DATA_SIZE = 704
# qelPolling() and its forms: the records, not bytes (60 bytes each).
LOG_POLL_RECORDS_SIZE = 255
# qelGetLogRecordCall(), qelGetLogRecord(): the records, not bytes, in either card mode.
LOG_READ_RECORDS_SIZE = 59
# qelGetLogRecordCall(): the carried-out bytes.
LOG_CARRY_SIZE = 18
# vqQEL412Set(), vqQEL412PollingCommand(): the default reply capacity.
GCU_REPLY_CAPACITY = 65535
# vqQEL412Set(), vqQEL412PollingCommand(): the reply buffer for the default capacity.
GCU_REPLY_SIZE = 65536
# vqQEL412Dump(): the reply buffer (two reads of up to 1024 bytes and the NUL).
GCU_DUMP_REPLY_SIZE = 2049
# vqQEL412Set() and the commands on it: the longest payload of a set request.
GCU_SET_PAYLOAD_SIZE = 65534
# vqQEL412Dump(): the longest payload of a dump request.
GCU_DUMP_PAYLOAD_SIZE = 65535
# vqQEL412ReadParameter(): the parameter block.
PARAMETER_BLOCK_SIZE = 10
# vqQEL412GetInfo(), vqQEL412GetFPInfo(): the information block.
INFO_BLOCK_SIZE = 16
# vqQEL412ReadEEPROM(), vqQEL412QueryUserRecord(), vqQEL412FPCMD(): the reply data.
GCU_DATA_SIZE = 255
# vqQEL412ReadTime(): the date text `"20YYMMDDW "` and its NUL (a second weekday digit for a ...
GCU_DATE_TEXT_SIZE = 12
# vqQEL412ReadTable(), vqQEL412ReadTableEx(): the table bytes.
TABLE_DATA_SIZE = 265
# vqQEL412PollingData(), vqQEL437PollingData(): the records, not bytes (41 bytes each).
EVENT_RECORDS_SIZE = 255
# vqQEL412PollingData(), vqQEL437PollingData(): the capacity of their polling exchange, and the
# reply buffer of a poll with it.
EVENT_REPLY_CAPACITY = 1023
EVENT_REPLY_SIZE = 1024
# CYNORDumpStore(): the most file bytes one block hands to the callback (a long block reply of
# 2048 bytes less its 18 bytes of frame and block header).
DUMP_BLOCK_SIZE = 2030
# CYNORBinToText(): the longest name field of a record (a record is it plus 6 bytes).
NAME_FIELD_SIZE = 255
