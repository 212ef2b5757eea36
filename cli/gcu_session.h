// Runs a subcommand's body with the GCU-addressed terminal the options name.
#pragma once

#include <functional>

#include "commands.h"
#include "hex.h"

namespace cynor::cli {

inline Action withGcu(std::function<Json(const GcuTerminal&)> body) {
    return [body = std::move(body)](Session& session) {
        session.setFamily(FamilyHint::Gcu);
        const Channel channel = session.openChannel();
        session.out().document(body(session.gcu(channel)));
    };
}

template <std::size_t N>
Json blockJson(const DataBlock<N>& block) {
    return Json{{"count", block.dataCount}, {"data", toHex(block.bytes)}};
}

}  // namespace cynor::cli
