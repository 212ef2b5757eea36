// The guarded buffers of the hostile suite notice every byte written outside them; in the
// sanitizer build the first such byte already stops the program.
#include "hostile/guarded.h"

#include <gtest/gtest.h>

#include "hostile/call_check.h"

namespace cynor::hostile {
namespace {

// Checks Guarded alone and through CallCheck, from fresh buffers to accesses just outside the
// payload. Those last accesses must end the process under AddressSanitizer, hence the death tests;
// in other builds damage must name the changed byte.
TEST(Guarded, AFreshBufferIsUntouchedAndWhole) {
    // Sizes on and off the 8-byte boundary: 8 needs no aligning bytes, 7 needs one and 41 needs
    // seven.
    for (const std::size_t size : {1u, 4u, 7u, 8u, 41u, 255u}) {
        Guarded buffer(size);
        EXPECT_EQ(buffer.damage(), "") << size;
        EXPECT_TRUE(buffer.untouched());
        buffer.data()[size - 1] = 0;
        EXPECT_FALSE(buffer.untouchedFrom(size - 1));
        EXPECT_TRUE(buffer.untouchedFrom(size));
        EXPECT_EQ(buffer.damage(), "") << size;
    }
}

TEST(Guarded, CallCheckReportsOutputsWrittenOnFailure) {
    CallCheck check;
    Guarded& out = check.output("out", 10, Written::OnSuccess);
    int* count = check.intOutput("count", Written::OnSuccess);
    out.data()[3] = 1;
    *count = 5;
    // A nonzero result counts as failure, so both outputs are reported, in the order they were
    // registered.
    const auto problems = check.finish(1025);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("out written"), std::string::npos);
    EXPECT_NE(problems[1].find("count written"), std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(GuardedDeathTest, TheSanitizerStopsAWritePastTheEnd) {
    Guarded buffer(13);
    volatile std::uint8_t* past = buffer.data() + buffer.size();
    EXPECT_DEATH(*past = 0, "AddressSanitizer");
}

TEST(GuardedDeathTest, TheSanitizerStopsAReadBeforeTheStart) {
    Guarded buffer(13);
    // Size 13 has three unpoisoned aligning bytes in front, so the read goes 63 bytes back, into
    // the poisoned guard.
    volatile std::uint8_t* before = buffer.data() - Guarded::kGuard + 1;
    EXPECT_DEATH(static_cast<void>(*before), "AddressSanitizer");
}
#else
TEST(Guarded, AWritePastEitherEndShows) {
    Guarded after(13);
    after.data()[13] = 0;
    EXPECT_EQ(after.damage(), "byte 0 past the end changed");
    Guarded before(13);
    // This hits an aligning byte, which damage compares like the guard.
    before.data()[-1] = 0;
    EXPECT_EQ(before.damage(), "byte 1 before the buffer changed");
}
#endif

}  // namespace
}  // namespace cynor::hostile
