#include "json_records.h"

#include <algorithm>

namespace cynor::json {

std::string terminalName(const std::string& family, int address, const std::string& channel) {
    return family + ":" + std::to_string(address) + "@" + channel;
}

Json eventJson(const Event& event, const std::string& terminal) {
    return Json{{"terminal", terminal},       {"time", event.time.isoText()},
                {"flagBit", event.flagBit},   {"flagLow", event.flagLow},
                {"flagHigh", event.flagHigh}, {"codeA", event.codeA},
                {"codeB", event.codeB},       {"text", event.text}};
}

Json logRecordJson(const LogRecord& record, bool compressed, const std::string& terminal) {
    Json out{{"terminal", terminal},
             {"time", record.time.isoText()},
             {"code", record.code},
             {"flag", record.flag}};
    if (compressed) {
        out["card"] = record.card.empty() ? std::string("0") : record.card;
        out["cardRaw"] = record.card;
        out["cardForm"] = "digits";
    } else {
        out["card"] = decimalOfBytes(record.cardBytes);
        out["cardRaw"] = hexOfBytes(record.cardBytes);
        out["cardForm"] = "bytes";
    }
    // The record's node text is four hexadecimal digits.
    out["node"] = static_cast<int>(std::strtol(record.node.c_str(), nullptr, 16));
    return out;
}

std::string decimalOfBytes(const Bytes& bytes) {
    // Repeated division of the big-endian number by 10, digit by digit.
    Bytes number(bytes);
    std::string digits;
    for (;;) {
        const bool zero =
            std::all_of(number.begin(), number.end(), [](std::uint8_t b) { return b == 0; });
        if (zero) break;
        unsigned remainder = 0;
        for (std::uint8_t& byte : number) {
            const unsigned value = remainder * 256 + byte;
            byte = static_cast<std::uint8_t>(value / 10);
            remainder = value % 10;
        }
        digits.push_back(static_cast<char>('0' + remainder));
    }
    if (digits.empty()) return "0";
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string hexOfBytes(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text.push_back(' ');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace cynor::json
