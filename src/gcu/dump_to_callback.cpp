#include "gcu/dump_to_callback.h"

#include <limits>
#include <string>

#include "common/last_error.h"

namespace cynor::gcu {
namespace {

constexpr int kCallbackFailure = CYNOR_E_IO_FAILED;
static_assert(frame::kGcuDumpReplyBuffer < std::numeric_limits<int>::max(),
              "a block's length is passed as an int");

class CallbackReceiver final : public BlockReceiver {
public:
    explicit CallbackReceiver(BlockCallback callback) : callback_(callback) {}

    std::string destination() const override { return "the dump"; }

    BlockAnswer started() override { return hand(nullptr, 0); }

    BlockAnswer take(ConstBytes fileBytes) override {
        const BlockAnswer answer = hand(fileBytes.data(), static_cast<int>(fileBytes.size()));
        handedOver_ += fileBytes.size();
        return answer;
    }

private:
    // Runs the callback; its 0 stops the dump, an exception it throws ends it with 1002.
    BlockAnswer hand(const unsigned char* bytes, int length) {
        try {
            if (callback_.function(callback_.context, bytes, length) == 0) {
                return {.result = CYNOR_OK, .stop = true};
            }
            return {};
        } catch (...) {
            noteCause(kCallbackFailure, "the block callback threw after %s bytes of the dump",
                      std::to_string(handedOver_).c_str());
            return {.result = kCallbackFailure, .stop = false};
        }
    }

    BlockCallback callback_;
    std::size_t handedOver_ = 0;
};

}  // namespace

int dumpToCallback(const Call& call, DumpStore store, BlockCallback callback) {
    CallbackReceiver receiver(callback);
    return runDump(call, store, receiver, StatusAtBlock::FailsDump);
}

}  // namespace cynor::gcu
