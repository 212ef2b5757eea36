// `cynor-gateway export`: the stored records, read without a broker, as CSV or JSON lines.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "store.h"

namespace cynor::gateway {

enum class ExportFormat { Csv, Json };

// "YYYY-MM-DD", "YYYY-MM-DDThh:mm" or "YYYY-MM-DDThh:mm:ss", in the host's local time, or in UTC
// with a trailing "Z": milliseconds since the epoch, none when the text is not such a time.
std::optional<long long> parseSince(const std::string& text);

// Writes the records the filter selects in store order; returns how many.
long long exportRecords(Store& store, const ExportFilter& filter, ExportFormat format,
                        std::ostream& out);

}  // namespace cynor::gateway
