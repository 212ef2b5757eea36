// The in-memory platform's state and its control: peers, scripts, the clock and the mutex.
#include "platform/memory/world.h"

#include <algorithm>
#include <cstdio>

namespace cynor::platform::memory {

// The instance is built on the first call, which the language makes thread-safe, and each later
// call returns the same one.
World& world() {
    static World instance;
    return instance;
}

// ---- Peer state -----------------------------------------------------------------------------

Piece* Peer::State::firstArrived(std::uint64_t until) {
    // send() queues pieces in order of arrival, so the first one later than until ends the search:
    // nothing behind it can have arrived sooner.
    for (Piece& piece : incoming) {
        if (piece.arrives > until) {
            return nullptr;
        }
        if (piece.taken < piece.bytes.size()) {
            return &piece;
        }
    }
    return nullptr;
}

// The moment is not compared with the clock, so it lies in the past when bytes have arrived but
// are still unread.
std::optional<std::uint64_t> Peer::State::nextArrival() const {
    for (const Piece& piece : incoming) {
        if (piece.taken < piece.bytes.size()) {
            return piece.arrives;
        }
    }
    return std::nullopt;
}

// One call can cross pieces: with 3 and 5 bytes arrived and room for 6, it copies 3, then 3 more,
// and leaves the second piece with 2 to take.
std::size_t Peer::State::take(std::uint8_t* target, std::size_t room, std::uint64_t until) {
    std::size_t count = 0;
    while (count < room) {
        Piece* piece = firstArrived(until);
        if (piece == nullptr) {
            break;
        }
        // This is at least 1, since firstArrived() returns only pieces with bytes left and count
        // is below room; so each turn makes progress.
        const std::size_t n = std::min(room - count, piece->bytes.size() - piece->taken);
        std::copy_n(piece->bytes.begin() + static_cast<std::ptrdiff_t>(piece->taken), n,
                    target + count);
        piece->taken += n;
        count += n;
    }
    forgetTakenPieces();
    return count;
}

std::size_t Peer::State::drop(std::uint64_t until) {
    std::size_t count = 0;
    while (Piece* piece = firstArrived(until)) {
        count += piece->bytes.size() - piece->taken;
        // Marking the piece as used up makes firstArrived() move on to the next one; without it
        // the loop would not end.
        piece->taken = piece->bytes.size();
    }
    forgetTakenPieces();
    return count;
}

void Peer::State::forgetTakenPieces() {
    while (!incoming.empty() && incoming.front().taken == incoming.front().bytes.size()) {
        incoming.pop_front();
    }
}

std::optional<Outcome> Peer::State::takeScript(Operation operation) {
    std::deque<Scripted>& scripts = operation == Operation::Read ? readScripts : writeScripts;
    if (scripts.empty()) {
        return std::nullopt;
    }
    Scripted& next = scripts.front();
    // Copied before the pop below, which destroys the entry that next refers to.
    const Outcome outcome = next.outcome;
    // An entry with times 2 answers two calls and is then removed; one with kAlways stays at the
    // front and hides those queued behind it.
    if (next.times != kAlways && --next.times <= 0) {
        scripts.pop_front();
    }
    return outcome;
}

Peer::State* World::peerOf(NativeHandle handle) {
    const auto found = handles.find(handle);
    return found == handles.end() ? nullptr : found->second;
}

NativeHandle World::newHandle(Peer::State* peer) {
    // Numbers only count up, and reset() does not rewind them, so a handle kept from before a
    // reset cannot match a newer one.
    const NativeHandle handle = nextHandle++;
    handles[handle] = peer;
    return handle;
}

// ---- Control ---------------------------------------------------------------------------------

namespace {

Peer peerNamed(const std::string& name, PeerKind kind) {
    World& w = world();
    const Guard guard(w.lock);
    auto& slot = w.peers[name];
    // Only the first call for a name creates the state; later calls get the same one, and their
    // kind is ignored.
    if (!slot) {
        slot = std::make_unique<Peer::State>();
        slot->kind = kind;
        slot->name = name;
    }
    return Peer(slot.get());
}

}  // namespace

std::uint64_t now() {
    World& w = world();
    const Guard guard(w.lock);
    return w.clock;
}

void Peer::send(std::span<const std::uint8_t> bytes, std::uint32_t delayMs) {
    World& w = world();
    const Guard guard(w.lock);
    // The delay runs from the previous arrival if that is still ahead: with the clock at 100, the
    // last arrival at 150 and a delay of 20, the bytes arrive at 170, not 120.
    const std::uint64_t arrives = std::max(w.clock, state_->lastArrival) + delayMs;
    // Set even for an empty send, which therefore queues nothing but pushes later sends back.
    state_->lastArrival = arrives;
    if (!bytes.empty()) {
        state_->incoming.push_back(Piece{arrives, Bytes(bytes.begin(), bytes.end()), 0});
    }
}

void Peer::close(std::uint32_t delayMs) {
    World& w = world();
    const Guard guard(w.lock);
    // Here the delay counts from the clock, but the close never comes before bytes already sent:
    // clock 100, delay 20 and last arrival 170 give 170.
    state_->closesAt = std::max(w.clock + delayMs, state_->lastArrival);
}

void Peer::reset(std::uint32_t delayMs) {
    World& w = world();
    const Guard guard(w.lock);
    state_->resetsAt = std::max(w.clock + delayMs, state_->lastArrival);
}

void Peer::respond(Responder responder) {
    const Guard guard(world().lock);
    state_->responder = std::move(responder);
}

void Peer::failNext(Operation operation, Outcome outcome, int times) {
    const Guard guard(world().lock);
    (operation == Operation::Read ? state_->readScripts : state_->writeScripts)
        .push_back({outcome, times});
}

void Peer::failPurge(int error) {
    const Guard guard(world().lock);
    state_->purgeError = error;
}

void Peer::failClose() {
    const Guard guard(world().lock);
    state_->closeFails = true;
}

void Peer::failConnect(ConnectOutcome outcome) {
    const Guard guard(world().lock);
    state_->connectFailure = outcome;
}

// Lifts only the scripted failures; queued bytes, a planned close or reset, the responder and the
// recorded writes stay.
void Peer::clear() {
    const Guard guard(world().lock);
    state_->readScripts.clear();
    state_->writeScripts.clear();
    state_->purgeError = 0;
    state_->closeFails = false;
    state_->connectFailure.reset();
}

std::vector<Bytes> Peer::writes() const {
    const Guard guard(world().lock);
    return state_->writes;
}

// Includes bytes whose arrival is still ahead of the clock.
std::size_t Peer::pendingBytes() const {
    const Guard guard(world().lock);
    std::size_t count = 0;
    for (const Piece& piece : state_->incoming) {
        count += piece.bytes.size() - piece.taken;
    }
    return count;
}

bool Peer::connected() const {
    const Guard guard(world().lock);
    return state_->connected;
}

std::uint32_t Peer::baudRate() const {
    const Guard guard(world().lock);
    return state_->baudRate;
}

// The address text is part of the key, so two spellings of one address give two peers.
Peer tcpPeer(std::string_view ipv4, std::uint16_t port) {
    return peerNamed(std::string(ipv4) + ":" + std::to_string(port), PeerKind::Tcp);
}

Peer serialPeer(int comNumber) {
    return peerNamed("COM" + std::to_string(comNumber), PeerKind::Serial);
}

void scriptMutexWaits(std::initializer_list<MutexWait> outcomes) {
    World& w = world();
    const Guard guard(w.lock);
    w.mutexWaits.insert(w.mutexWaits.end(), outcomes.begin(), outcomes.end());
}

void scriptMutexReleases(std::initializer_list<bool> outcomes) {
    World& w = world();
    const Guard guard(w.lock);
    w.mutexReleases.insert(w.mutexReleases.end(), outcomes.begin(), outcomes.end());
}

std::size_t mutexWaits() {
    World& w = world();
    const Guard guard(w.lock);
    return w.waitsSoFar;
}

std::size_t mutexReleases() {
    World& w = world();
    const Guard guard(w.lock);
    return w.releasesSoFar;
}

void failNextSocket() {
    World& w = world();
    const Guard guard(w.lock);
    // A flag and not a count: calling this twice before it is used has the effect of one call.
    w.failSocket = true;
}

void failNextBind() {
    World& w = world();
    const Guard guard(w.lock);
    w.failBind = true;
}

void reset() {
    World& w = world();
    const Guard guard(w.lock);
    w.clock = 0;
    // This destroys the states that handles and every Peer handed out so far point to, so the
    // handles go too and a test must fetch its peers again.
    w.peers.clear();
    w.handles.clear();
    w.mutexWaits.clear();
    w.mutexReleases.clear();
    w.waitsSoFar = 0;
    w.releasesSoFar = 0;
    w.failSocket = false;
    w.failBind = false;
}

}  // namespace cynor::platform::memory
