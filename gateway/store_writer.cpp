#include "store_writer.h"

#include <vector>

namespace cynor::gateway {

StoreWriter::StoreWriter(const std::string& path, bool fullSync, std::function<void()> committed)
    : store_(path, fullSync),
      // Marks need no flush of their own: one lost with the machine only has its record
      // published again.
      marksStore_(path, false),
      committed_(std::move(committed)),
      thread_([this] { run(); }) {}

StoreWriter::~StoreWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::future<void> StoreWriter::submit(Batch batch) {
    Pending pending{std::move(batch), {}};
    auto future = pending.done.get_future();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(pending));
    }
    wake_.notify_one();
    return future;
}

void StoreWriter::markPublished(std::vector<long long> ids, long long atMs) {
    {
        std::lock_guard lock(mutex_);
        marks_.insert(marks_.end(), ids.begin(), ids.end());
        marksMs_ = atMs;
    }
    wake_.notify_one();
}

void StoreWriter::run() {
    for (;;) {
        std::deque<Pending> taken;
        std::vector<long long> marks;
        long long marksMs = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || !marks_.empty(); });
            if (queue_.empty() && marks_.empty()) return;
            taken.swap(queue_);
            marks.swap(marks_);
            marksMs = marksMs_;
        }
        std::vector<Batch> batches;
        batches.reserve(taken.size());
        for (auto& pending : taken) batches.push_back(std::move(pending.batch));
        // The records first, so that a worker waits for its own commit only; the marks after,
        // in a transaction of their own.
        if (!batches.empty()) {
            try {
                store_.commit(batches);
                for (auto& pending : taken) pending.done.set_value();
            } catch (...) {
                for (auto& pending : taken) pending.done.set_exception(std::current_exception());
            }
        }
        if (!marks.empty()) {
            try {
                marksStore_.commit({}, marks, marksMs);
            } catch (const StoreError&) {
                // Those records are published again; the sequence number tells the repeats.
            }
        }
        if (committed_) committed_();
    }
}

}  // namespace cynor::gateway
