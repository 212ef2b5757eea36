// The export table as a host resolves it: every expected name by GetProcAddress, no decorated
// duplicates, and the sample exports callable under their Windows C++ names.
#include <string>

#include "support/cynor_dll.h"

namespace cynor::wintest {
namespace {

constexpr const char* kExpectedExports[] = {
#include "export_names.inc"
};

TEST(Exports, DllLoads) { ASSERT_NE(library(), nullptr) << "LoadLibraryA(cynor.dll) failed"; }

TEST(Exports, EveryExpectedNameResolves) {
    for (const char* name : kExpectedExports) {
        EXPECT_NE(exportAddress(name), nullptr) << name;
    }
}

TEST(Exports, FunctionsCarryNoDecoratedDuplicates) {
    const char* decoratedOrMangled[] = {
        "qelOpenChannel@12", "_qelOpenChannel@12", "qelGetLogRecordCall", "qelGetLogRecordCall@44",
        "_ZN6CCYNORC1Ev",    "_ZN5CQEL4aSERKS_",   "_fnCYNOR@0",          "fnCYNOR@0",
    };
    for (const char* name : decoratedOrMangled) {
        EXPECT_EQ(exportAddress(name), nullptr) << name;
    }
}

TEST(Exports, DecoratedLogRecordExportIsCallable) {
    auto call = required<decltype(&::qelGetLogRecordCall)>("_qelGetLogRecordCall@44");
    ASSERT_NE(call, nullptr);
    CYNORTextLogRecord records[59] = {};
    unsigned char carry[18] = {};
    int count = 7;
    int carryLength = 0;
    // An arity mismatch would unbalance the stack of this 32-bit caller and crash here.
    EXPECT_EQ(call(0, 1, 0, records, &count, 1, carry, 0, carry, &carryLength, 10),
              CYNOR_E_BAD_HANDLE);
}

TEST(Exports, SampleFunctionsAndData) {
    auto fnCynor = CYNOR_FN(fnCYNOR);
    auto fnQel4 = CYNOR_FN(fnQEL4);
    ASSERT_NE(fnCynor, nullptr);
    ASSERT_NE(fnQel4, nullptr);
    EXPECT_EQ(fnCynor(), 42);
    EXPECT_EQ(fnQel4(), 42);
    for (const char* name : {"nCYNOR", "nQEL4"}) {
        const int* value = reinterpret_cast<const int*>(exportAddress(name));
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(*value, 0) << name;
    }
}

// Members are called as a Windows C++ compiler calls them: this in ECX (thiscall) on x86,
// the first argument on x64. (GCC applies thiscall to plain function types too, but warns
// under -Wpedantic.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
using Constructor = void*(CYNOR_TEST_MEMBER_CALL*)(void* self);
using Assignment = void*(CYNOR_TEST_MEMBER_CALL*)(void* self, const void* other);
#pragma GCC diagnostic pop

// "??0" + class + suffix names the constructor, "??4" + class + suffix the assignment.
struct SampleClass {
    std::string constructor;
    std::string assignment;
    explicit SampleClass(const std::string& name)
        : constructor("??0" + name + CYNOR_TEST_CTOR_SUFFIX),
          assignment("??4" + name + CYNOR_TEST_ASSIGN_SUFFIX) {}
};

TEST(Exports, SampleClassMembersReturnTheObject) {
    const SampleClass classes[] = {SampleClass("CCYNOR"), SampleClass("CQEL4")};
    for (const auto& sample : classes) {
        auto construct = function<Constructor>(sample.constructor.c_str());
        auto assign = function<Assignment>(sample.assignment.c_str());
        ASSERT_NE(construct, nullptr) << sample.constructor;
        ASSERT_NE(assign, nullptr) << sample.assignment;
        alignas(8) unsigned char object[8] = {};
        alignas(8) unsigned char other[8] = {};
        EXPECT_EQ(construct(object), object);
        EXPECT_EQ(assign(object, other), object);
    }
}

TEST(Exports, ResultTextAndSerialMapping) {
    auto resultText = CYNOR_FN(CYNORResultText);
    auto mapPort = CYNOR_FN(CYNORMapSerialPort);
    ASSERT_NE(resultText, nullptr);
    ASSERT_NE(mapPort, nullptr);
    EXPECT_EQ(std::string(resultText(CYNOR_E_BAD_HANDLE)), "the handle names no open channel");
    // Windows names the device after the port: nothing is mapped, the number is checked.
    EXPECT_EQ(mapPort(9, "ignored"), CYNOR_OK);
    EXPECT_EQ(mapPort(255, nullptr), CYNOR_OK);
    EXPECT_EQ(mapPort(0, nullptr), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(mapPort(256, nullptr), CYNOR_E_STATUS1_OR_BAD_NAME);
}

}  // namespace
}  // namespace cynor::wintest
