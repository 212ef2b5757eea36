// The registry mutex "MutexHandle" as other programs of the session share it: an owner that
// ends without releasing it makes the next open fail with 1125, and leaves the mutex free for
// every later open, from any thread.
#include <thread>

#include "support/exchanges.h"

namespace cynor::wintest {
namespace {

// Takes the mutex on a thread of its own, which then ends without releasing it.
void abandonRegistryMutex() {
    std::thread owner([] {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, "MutexHandle");
        ASSERT_NE(mutex, nullptr);
        ASSERT_EQ(WaitForSingleObject(mutex, 1000), WAIT_OBJECT_0);
        CloseHandle(mutex);
    });
    owner.join();
}

TEST(RegistryMutex, AbandonedMutexFailsOneOpenAndStaysUsable) {
    ASSERT_NE(library(), nullptr);
    ASSERT_NE(simulatorPort(), 0) << "CYNOR_SIM_PORT is not set";
    abandonRegistryMutex();

    int handle = -1;
    EXPECT_EQ(openTcp(simulatorPort(), handle), CYNOR_E_MUTEX_TIMEOUT);
    EXPECT_EQ(handle, -1);

    // Another thread finds the mutex free at once.
    int result = -1;
    const std::uint64_t start = nowMs();
    std::thread opener([&] { result = openTcp(simulatorPort(), handle); });
    opener.join();
    EXPECT_EQ(result, CYNOR_OK);
    EXPECT_LT(elapsedMs(start), 100000u) << "the open waited out the mutex";
    EXPECT_EQ(CYNOR_FN(CYNORCloseChannel)(handle), CYNOR_OK);
}

}  // namespace
}  // namespace cynor::wintest
