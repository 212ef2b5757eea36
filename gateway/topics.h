// The gateway's MQTT topics.
//   cynor/<site>/<terminal>/event     a GCU event, QoS 1
//   cynor/<site>/<terminal>/log       a node transaction log entry, QoS 1
//   cynor/<site>/<terminal>/status    retained: online, failing or offline, cause, last seen
//   cynor/<site>/<terminal>/cmd/<name>  requests to the terminal (commands.h)
//   cynor/<site>/gateway/<client id>/status  retained: online, or offline (also as last will)
#pragma once

#include <string>

#include "record.h"

namespace cynor::gateway {

inline std::string terminalTopic(const std::string& site, const std::string& terminal,
                                 const std::string& leaf) {
    return "cynor/" + site + "/" + terminal + "/" + leaf;
}
inline std::string recordTopic(const std::string& site, const std::string& terminal,
                               RecordKind kind) {
    return terminalTopic(site, terminal, kindName(kind));
}
inline std::string commandFilter(const std::string& site, const std::string& terminal) {
    return terminalTopic(site, terminal, "cmd/+");
}
inline std::string gatewayStatusTopic(const std::string& site, const std::string& clientId) {
    return "cynor/" + site + "/gateway/" + clientId + "/status";
}

}  // namespace cynor::gateway
