// A message on the instance channel as a second instance (or anyone able to reach the socket)
// sends it; a message that decodes encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/instance_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qb::ChannelMessage message;
    const long used = qb::DecodeChannelMessage(bytes, message);
    if (used > long(bytes.size())) __builtin_trap();
    if (used > 0) {
        if (message.strings.size() > qb::kChannelMaxStrings) __builtin_trap();
        qb::ChannelMessage again;
        if (qb::DecodeChannelMessage(qb::EncodeChannelMessage(message), again) <= 0 || again.kind != message.kind ||
            again.param != message.param || again.strings != message.strings)
            __builtin_trap();
    }
    return 0;
}
