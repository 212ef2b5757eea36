#include "terminal.h"

namespace cynor::sim {

void Terminal::setReplyPacing(const ReplyPacing& pacing) {
    std::lock_guard lock(pacingMutex_);
    pacing_ = pacing;
}

ReplyPacing Terminal::replyPacing() const {
    std::lock_guard lock(pacingMutex_);
    return pacing_;
}

StreamScript Terminal::pacedReply(StreamScript honest) {
    std::lock_guard lock(pacingMutex_);
    if (pacing_ == ReplyPacing{}) return honest;
    return paced(std::move(honest), pacing_, jitter_);
}

}  // namespace cynor::sim
