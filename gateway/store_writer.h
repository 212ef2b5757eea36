// The one thread that writes records: workers hand it a batch and wait until it is committed,
// and every batch waiting at the same moment goes into one transaction (one disk flush for the
// whole fleet's replies of that moment).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "store.h"

namespace cynor::gateway {

class StoreWriter {
public:
    // `committed` runs on the writer's thread after each successful transaction (the
    // publisher's wake-up).
    StoreWriter(const std::string& path, bool fullSync, std::function<void()> committed);
    ~StoreWriter();  // commits what is queued, then stops
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Commits the batch; the future throws StoreError when the transaction failed, and the
    // batch is then not stored (the caller keeps it and tries again).
    std::future<void> submit(Batch batch);
    // Commits and waits; throws StoreError.
    void commit(Batch batch) { submit(std::move(batch)).get(); }
    // Marks records acknowledged by the broker, with the next transaction; never waits. A mark
    // lost with a failed transaction only has that record published again.
    void markPublished(std::vector<long long> ids, long long atMs);

private:
    struct Pending {
        Batch batch;
        std::promise<void> done;
    };
    void run();

    Store store_;
    Store marksStore_;
    std::function<void()> committed_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> queue_;
    std::vector<long long> marks_;
    long long marksMs_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace cynor::gateway
