// TLS to the broker with a CA file: the gateway publishes over a verified connection, and a
// broker whose certificate the CA did not sign gets nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include "fleet.h"

namespace cynor::gateway::test {
namespace {

// A CA and two server certificates for 127.0.0.1: one the CA signed, one self-signed.
void makeCertificates(const std::filesystem::path& dir) {
    const std::string script = R"(set -e
cd ")" + dir.string() + R"("
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $ec -keyout ca.key -out ca.crt -days 2 -subj /CN=cynor-test-ca
openssl req $ec -keyout server.key -out server.csr -subj /CN=127.0.0.1
printf 'subjectAltName=IP:127.0.0.1\n' > san.ext
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt \
  -days 2 -extfile san.ext
openssl req -x509 $ec -keyout other.key -out other.crt -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1
)";
    Child child({"/bin/sh", "-c", script}, dir / "openssl.out", dir / "openssl.err");
    ASSERT_EQ(child.wait(60s), 0) << readFile(dir / "openssl.err");
}

TEST(Tls, TheGatewayPublishesOverTlsWithItsCaFileAndNotToAnotherCertificate) {
    CYNOR_REQUIRE_BROKER_TOOLS();
    TempFolder dir;
    makeCertificates(dir.path());
    Fleet fleet({{"door-1", true, 1, "", 0}});
    const auto listenerTls = [&](const std::string& cert) {
        return "cafile " + (dir / "ca.crt").string() + "\ncertfile " +
               (dir / (cert + ".crt")).string() + "\nkeyfile " + (dir / (cert + ".key")).string() +
               "\n";
    };
    Broker broker(dir.path(), listenerTls("server"));
    const std::string tls = "ca_file = \"" + (dir / "ca.crt").string() + "\"\n";
    writeFile(dir / "gw.toml", fleet.config(dir / "store.db", broker.port(), tls));
    GatewayProcess gateway(dir.path(), dir / "gw.toml");
    gateway.start();
    fleet.inject("door-1", 3);
    ASSERT_TRUE(eventually(
        [&] {
            return unpublishedCount(dir / "store.db") == 0 &&
                   storedSequences(dir / "store.db")["door-1"].size() == 3;
        },
        20s))
        << gateway.errors();
    EXPECT_EQ(gateway.stop(SIGTERM), 0);

    // The same gateway against a broker with a certificate its CA did not sign.
    broker.stop();
    TempFolder otherDir;
    Broker other(otherDir.path(), listenerTls("other"));
    writeFile(dir / "gw2.toml", fleet.config(dir / "store2.db", other.port(), tls));
    GatewayProcess refused(dir.path(), dir / "gw2.toml", {}, "refused");
    refused.start();
    fleet.inject("door-1", 2);
    ASSERT_TRUE(
        eventually([&] { return storedSequences(dir / "store2.db")["door-1"].size() == 2; }, 20s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(unpublishedCount(dir / "store2.db"), 2);
    EXPECT_EQ(refused.errors().find("broker up"), std::string::npos) << refused.errors();
    // libmosquitto's reason is on stderr.
    EXPECT_NE(refused.errors().find("broker: "), std::string::npos) << refused.errors();
    EXPECT_EQ(refused.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace cynor::gateway::test
