#include "support/simulator_fixture.h"

namespace cynor::test {

void SimulatorFixture::SetUp() {
    sim_.node(1);
    sim_.gcu(1);
    nodePort_ = sim_.listenTcp("127.0.0.1", 0, sim::Family::Node);
    gcuPort_ = sim_.listenTcp("127.0.0.1", 0, sim::Family::Gcu);
    ASSERT_NE(nodePort_, 0);
    ASSERT_NE(gcuPort_, 0);
}

}  // namespace cynor::test
