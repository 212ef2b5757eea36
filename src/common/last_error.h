// The cause of the last failure on the calling thread, in words: what CYNORLastErrorText
// returns. Internal code notes a cause where it knows one (the operating system's error, the
// numbers that did not fit); the C boundary clears the text when an export succeeds and, when
// it fails without a matching note, names the result code's meaning instead.
#pragma once

namespace cynor {

// Notes that the operation under way fails with code, and why. The last note made during an
// export whose code equals the export's result becomes the thread's text; a note for another
// code (a follow-up read that failed inside a gather that then reports a CRC mismatch, say) is
// dropped at the boundary.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void noteCause(int code, const char* format, ...) noexcept;

// The boundary's side: an export begins, and ends with its result (returned unchanged).
void beginExportCall() noexcept;
int endExportCall(int result) noexcept;

// The thread's text: empty after a success, never NULL.
const char* lastErrorText() noexcept;

}  // namespace cynor
