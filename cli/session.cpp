#include "session.h"

#include <cstdio>

#include "app_errors.h"
#include "channel_options.h"
#include "json_records.h"
#include "pcap_writer.h"
#include "trace_printer.h"

namespace cynor::cli {

Session::Session(const GlobalOptions& options) : options_(options), output_(options.json) {
    if (options_.trace) printer_ = std::make_unique<TracePrinter>(stderr);
    if (!options_.tracePcap.empty()) pcap_ = std::make_unique<PcapWriter>(options_.tracePcap);
    updateTracer();
}

// The tracer's callback uses this object, so it ends before the printer, capture and listener are
// destroyed.
Session::~Session() { tracer_.reset(); }

Channel Session::openChannel() { return cynor::cli::openChannel(options_); }

std::string Session::terminalName() const {
    const std::string channel = options_.host.empty()
                                    ? options_.port
                                    : options_.host + ":" + std::to_string(options_.tcpPort);
    if (family_ == FamilyHint::Node) return json::terminalName("node", options_.node, channel);
    return json::terminalName("gcu", options_.gcu, channel);
}

NodeTerminal Session::node(const Channel& channel) const {
    return NodeTerminal(channel, options_.node, timeout());
}

GcuTerminal Session::gcu(const Channel& channel) const {
    if (options_.model == "auto") {
        // The event layouts are the only difference the two models show, and only a poll
        // shows them: the terminal hands its events over with that reply, so a poll made to
        // find the model would lose the events it decoded wrongly. No other exchange names the
        // model (the information block is the terminal's own, not defined to carry it).
        throw UsageError(
            "--model auto: no exchange tells a QEL412 from a QEL437 without taking its events "
            "(only a poll shows the event layout, and the terminal hands the events over with "
            "it); give --model 412 or --model 437");
    }
    return GcuTerminal(channel, options_.gcu,
                       options_.model == "437" ? Model::QEL437 : Model::QEL412, timeout());
}

void Session::finish() {
    if (pcap_) pcap_->close();
}

// An empty function removes the listener, and the tracer with it unless the printer or capture
// still needs one.
void Session::setPieceListener(std::function<void(const TracePiece&)> listener) {
    listener_ = std::move(listener);
    updateTracer();
}

void Session::updateTracer() {
    const bool needed = printer_ || pcap_ || listener_;
    // An existing tracer is kept: deliver looks at the consumers for each piece, so a new listener
    // needs no new callback.
    if (needed && !tracer_) {
        tracer_ = std::make_unique<Tracer>([this](const TracePiece& piece) { deliver(piece); });
    } else if (!needed) {
        tracer_.reset();
    }
}

void Session::deliver(const TracePiece& piece) {
    const int direction = static_cast<int>(piece.direction);
    if (printer_) {
        printer_->print(direction, piece.handle, family_, piece.bytes, piece.timeMicroseconds);
    }
    if (pcap_) {
        pcap_->write(direction, piece.handle, static_cast<int>(family_), piece.bytes,
                     piece.timeMicroseconds);
    }
    if (listener_) listener_(piece);
}

}  // namespace cynor::cli
