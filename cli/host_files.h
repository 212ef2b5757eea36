// The host files the tool reads and writes.
//
// Inputs are read with a bound per kind, the largest a terminal takes in one upload, so that a
// wrong argument (/dev/zero, a huge file) is refused at once instead of filling the memory; a
// directory, a device or a FIFO is refused too. Outputs go through util/output_file: no link
// another user planted is followed, and a whole file replaces the old one only once it is
// complete and flushed. Every failure is a FileError (exit 3) naming the file and the cause.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "cynor.hpp"

namespace cynor::cli {

// The bounds of the inputs, in bytes.
// A user CSV: at most this much text (some 30,000 users of short lines).
inline constexpr std::size_t kMaxUserCsvBytes = 1u << 20;
// Table bytes: the plain bank's longest write (two requests).
inline constexpr std::size_t kMaxTableBytes = 65774;
// SRAM bytes: the longest write (two requests).
inline constexpr std::size_t kMaxSramBytes = 65771;
// Fingerprint records: at most 255 a request, of 278 (form 1) or 806 bytes (forms 2, 527).
inline constexpr std::size_t kMaxFingerprintRecords = 255;
// A master fingerprint file: exactly two 386-byte templates.
inline constexpr std::size_t kMasterFingerprintBytes = 2 * sizeof(CYNORFingerprintTemplate2);

// The bytes of a regular file of at most maxBytes; `what` names the kind in messages.
Bytes readInputFile(const std::string& path, std::size_t maxBytes, const std::string& what);
// Throws FileError unless the path names a regular file that can be opened for reading.
void checkInputFile(const std::string& path, const std::string& what);
// The bytes of an existing file (bounded as readInputFile), or the argument read as hex when no
// file of that name exists.
Bytes fileOrHexInput(const std::string& argument, std::size_t maxBytes, const std::string& what);
// Throws FileError when `output` names the file `input` names (the same device and inode,
// through any path, hard link or symbolic link): writing it would destroy the input first.
void checkNotTheInput(const std::string& input, const std::string& output);
// Writes a whole file safely.
void writeOutputFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace cynor::cli
