// ExecuteStatement reply bodies of any shape: decoding never crashes and never reads outside the
// body, and the two ways of decoding (in place, with room to spare after the body, and from a
// copy) give the same outcome. Base64 decoding agrees with encoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "client/ReplyDecoding.h"

using namespace tarnwick::client;

namespace {

// The shape of an outcome, enough to tell two decodings apart.
std::string summary(const DecodeOutcome& outcome) {
    if (const auto* error = std::get_if<DecodeError>(&outcome))
        return "error: " + error->what;
    const auto& reply = std::get<ExecuteStatementResponse>(outcome);
    std::string out = "records " + std::to_string(reply.records.size()) + " columns " +
                      std::to_string(reply.columnMetadata.size()) + " updated " +
                      std::to_string(reply.numberOfRecordsUpdated);
    for (const auto& record : reply.records) {
        out += " [";
        for (const Field& field : record)
            out += std::to_string(field.value.index());
        out += ']';
    }
    return out;
}

std::string encodeBase64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(kAlphabet[(n >> shift) & 63]);
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    // No room after the body: the decoder must copy before parsing.
    const DecodeOutcome copied = decodeExecuteStatementReply(body);

    // Room to spare: parsed where it lies. The spare bytes are junk that must not be read as
    // part of the reply (the terminating NUL stays).
    std::string roomy(body);
    roomy.reserve(size + 64);
    std::fill(roomy.data() + size + 1, roomy.data() + roomy.capacity(), '"');
    const DecodeOutcome inPlace = decodeExecuteStatementReply(roomy, roomy.capacity());

    if (summary(copied) != summary(inPlace))
        std::abort();

    // Base64 that decodes stands for its bytes: their encoding is as long and decodes to them.
    // (Unused bits in the last group may be set, as other decoders allow too.)
    if (const auto bytes = decodeBase64(body)) {
        const std::string again = encodeBase64(*bytes);
        if (again.size() != body.size() || decodeBase64(again) != bytes)
            std::abort();
    }
    return 0;
}
