// Output files written safely: the tool's and the simulator's.
//
// Two rules hold for every file written through here:
//
// - A final path component that is a symbolic link is followed only when the link belongs to
//   the caller (its owner is the effective user) or the folder holding it is not both sticky
//   and world-writable: the rule the kernel's fs.protected_symlinks applies, kept here also on
//   machines where that setting is off. A link another user planted in /tmp is refused with the
//   cause, so it cannot make us overwrite a file of ours. Each link of a chain is judged in its
//   own folder.
// - A file written whole (WholeFile) goes to a temporary file in the target's folder; commit()
//   flushes it to the disk (fsync), renames it over the target and syncs the folder. Until
//   then the old file at that path stays as it was, so an interrupted or failing write never
//   leaves a cut file behind. A target that exists and is not a regular file (a device such as
//   /dev/null or /dev/full, a FIFO) is written in place instead.
//
// Every write, flush and close is checked; a failure throws OutputFileError naming the path and
// the operating system's cause.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace cynor::util {

// A file that could not be opened, written, flushed, closed or renamed, or a path refused by
// the symlink rule; what() names the path and the cause.
class OutputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The path a write to `path` lands on: `path` itself, or the end of the chain of symbolic links
// it names when the symlink rule allows each of them. Throws OutputFileError for a link the rule
// refuses, a chain of more than 40 links, a directory, or a path that cannot be examined.
std::filesystem::path resolveOutputPath(const std::filesystem::path& path);

// A file written whole and made visible at once by commit(). Not copyable; movable.
class WholeFile {
public:
    // Opens the temporary file (or, for a device or FIFO, the target itself). A replaced regular
    // file's permission bits are kept. Throws OutputFileError.
    explicit WholeFile(const std::filesystem::path& target);
    // Without a commit, removes the temporary file: the target keeps its old contents.
    ~WholeFile();
    WholeFile(WholeFile&& other) noexcept;
    WholeFile& operator=(WholeFile&& other) = delete;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Appends the bytes, all of them or an OutputFileError.
    void write(std::span<const std::uint8_t> bytes);
    // fsync, close, rename over the target, fsync the folder. Throws OutputFileError; the
    // temporary file is removed then and the target keeps its old contents.
    void commit();
    // The same, under another name in the target's folder (such as "FILE.partial" for what an
    // interrupted download brought), leaving the target untouched. In-place files just close.
    void commitAs(const std::filesystem::path& other);

    // The path given at construction.
    const std::filesystem::path& target() const { return target_; }
    // Bytes written so far.
    std::uint64_t size() const { return size_; }
    // True when the target is a device or FIFO written in place.
    bool inPlace() const { return temporary_.empty(); }

private:
    void closeChecked();
    void discard() noexcept;

    std::filesystem::path target_;     // as given
    std::filesystem::path resolved_;   // where the rename lands
    std::filesystem::path temporary_;  // empty when written in place
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Writes the bytes as a whole file: WholeFile, one write, commit.
void writeWholeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// A file written as it goes (a capture, a record of events): opened in place after the symlink
// check, truncated, every write and the close checked. Not copyable; movable.
class StreamFile {
public:
    explicit StreamFile(const std::filesystem::path& path);
    // Closes without reporting; call close() to learn of a failure.
    ~StreamFile();
    StreamFile(StreamFile&& other) noexcept;
    StreamFile& operator=(StreamFile&& other) = delete;
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    // Writes every byte now (no buffer of ours stands between the call and the file).
    void write(std::span<const std::uint8_t> bytes);
    // Closes the file; throws OutputFileError when the close reports a failure.
    void close();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace cynor::util
