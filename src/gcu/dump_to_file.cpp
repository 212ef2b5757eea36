#include "gcu/dump_to_file.h"

#include <optional>
#include <string>

#include "common/last_error.h"
#include "gcu/dump_file.h"

namespace cynor::gcu {
namespace {

constexpr int kFileFailure = CYNOR_E_INPUT_FILE;

// The dump file, opened only once the start request has succeeded.
class FileReceiver final : public BlockReceiver {
public:
    explicit FileReceiver(const char* path) : path_(path) {}

    std::string destination() const override {
        return std::string("the dump into \"") + path_ + "\"";
    }

    BlockAnswer started() override {
        file_.emplace(path_);
        if (!file_->replace()) {
            return {.result = failure("create"), .stop = false};
        }
        return {};
    }

    BlockAnswer take(ConstBytes fileBytes) override {
        if (!file_->write(fileBytes)) {
            return {.result = failure("write"), .stop = false};
        }
        return {};
    }

    // Closes the file after the dump ended with result; a close that fails turns a success
    // into 1023.
    int close(int result) {
        if (file_ && !file_->close() && result == CYNOR_OK) {
            return failure("write");
        }
        return result;
    }

private:
    int failure(const char* what) const {
        noteCause(kFileFailure, "cannot %s the dump file \"%s\": %s", what, path_,
                  file_->reason().c_str());
        return kFileFailure;
    }

    const char* path_;
    std::optional<OutputFile> file_;
};

}  // namespace

int dumpToFile(const Call& call, DumpStore store, const char* path) {
    FileReceiver receiver(path);
    const int result = runDump(call, store, receiver, StatusAtBlock::EndsDump);
    return receiver.close(result);
}

}  // namespace cynor::gcu
