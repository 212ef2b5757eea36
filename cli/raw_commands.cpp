// Any command byte through the engine exports: the reply frame printed as it arrived.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "app_errors.h"
#include "commands.h"
#include "frame_header.h"
#include "hex.h"

namespace cynor::cli {
namespace {

// Parse targets for one raw subcommand. CLI11 writes into them while it parses and the run
// callback reads them afterwards, so they live behind a shared_ptr that outlasts addRawCommands.
// The numbers and hex stay as text here and are converted only when the command runs.
struct RawArguments {
    std::string command;
    std::string payload;
    std::string type;
};

Json replyJson(const Bytes& reply, FamilyHint family) {
    Json result{{"count", reply.size()}, {"reply", toHex(reply)}};
    if (const auto header = decodeFrameHeader(reply, false, family)) {
        result["header"] = describeFrameHeader(*header);
    }
    return result;
}

// The reply frame is printed whatever its status: the frame of a failing answer is what a
// raw command is run to see. A failure then exits as any library failure, after the frame.
void printRaw(Session& session, const RawReply& reply, FamilyHint family, const char* operation) {
    if (!reply.frame.empty()) {
        Json result = replyJson(reply.frame, family);
        if (!reply.ok()) result["failed"] = true;
        // With --json the failure's document follows as the error document alone.
        if (!reply.ok() && session.out().json()) {
            std::fprintf(stderr, "cynor: reply frame: %s\n", toHex(reply.frame).c_str());
        } else {
            session.out().document(result);
        }
    }
    if (!reply.ok()) throw Error(operation, reply.code, reply.cause, reply.errorDetail);
}

// Binds the three options to a new RawArguments. The options keep references to its members, so
// the caller's callback must hold the returned pointer.
std::shared_ptr<RawArguments> addArguments(CLI::App* command, const std::string& defaultType,
                                           const std::vector<std::string>& types) {
    auto arguments = std::make_shared<RawArguments>();
    // Set before capture_default_str below, which takes the value shown in the help from the
    // variable as it is at that moment.
    arguments->type = defaultType;
    command->add_option("command", arguments->command, "command byte, 0 to 255")->required();
    command->add_option("payload", arguments->payload, "payload bytes as hex");
    command->add_option("--type", arguments->type, "frame to send")
        ->capture_default_str()
        ->check(CLI::IsMember(types));
    return arguments;
}

}  // namespace

void addRawCommands(CLI::App& app, Selection& selection) {
    CLI::App* raw = addCommand(app, "raw", "send any command and print the reply frame");
    raw->require_subcommand(1);

    CLI::App* node = addCommand(*raw, "node", "a node-addressed frame (--node)");
    auto nodeArguments = addArguments(node, "write", {"read", "write", "poll", "restart"});
    onRun(node, selection, [nodeArguments](Session& session) {
        const auto command =
            static_cast<std::uint8_t>(parseNumber(nodeArguments->command, 0, 255, "command"));
        const Bytes payload = parseHex(nodeArguments->payload);
        const std::string& type = nodeArguments->type;
        if (!payload.empty() && type != "write") {
            throw UsageError("only --type write carries a payload");
        }
        session.setFamily(FamilyHint::Node);
        const Channel channel = session.openChannel();
        const NodeTerminal terminal = session.node(channel);
        if (type == "restart") {
            terminal.restart();
            session.out().document(done());
            return;
        }
        const RawReply reply = type == "read"   ? terminal.exchangeRead(command)
                               : type == "poll" ? terminal.exchangePoll(command)
                                                : terminal.exchangeWrite(command, payload);
        printRaw(session, reply, FamilyHint::Node,
                 type == "read"   ? "qelHWReadCommand"
                 : type == "poll" ? "qelPollingCommand"
                                  : "qelHWWriteCommand");
    });

    CLI::App* gcu = addCommand(*raw, "gcu",
                               "a GCU-addressed frame (--gcu); dump frames carry "
                               "no command byte, so COMMAND is then ignored");
    auto gcuArguments = addArguments(gcu, "set", {"set", "poll", "dump"});
    onRun(gcu, selection, [gcuArguments](Session& session) {
        const auto command =
            static_cast<std::uint8_t>(parseNumber(gcuArguments->command, 0, 255, "command"));
        const Bytes payload = parseHex(gcuArguments->payload);
        const std::string& type = gcuArguments->type;
        if (!payload.empty() && type == "poll") {
            throw UsageError("a polling frame carries no payload");
        }
        session.setFamily(FamilyHint::Gcu);
        const Channel channel = session.openChannel();
        const GcuTerminal terminal = session.gcu(channel);
        const RawReply reply = type == "poll"   ? terminal.exchangePoll(command)
                               : type == "dump" ? terminal.exchangeDump(payload)
                                                : terminal.exchange(command, payload);
        printRaw(session, reply, FamilyHint::Gcu,
                 type == "poll"   ? "vqQEL412PollingCommand"
                 : type == "dump" ? "vqQEL412Dump"
                                  : "vqQEL412Set");
    });
}

}  // namespace cynor::cli
