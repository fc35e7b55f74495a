// What a browser writes to the native-messaging host: a length-prefixed frame of JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "browserhelper/native_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto frame = qb::pelloch::DecodeNativeFrame(bytes, 64 * 1024);
    if (frame.status == qb::pelloch::NativeFrame::Complete && frame.used > bytes.size()) __builtin_trap();
    // The frame's JSON, or the whole input when it makes no frame.
    const std::string& json = frame.status == qb::pelloch::NativeFrame::Complete ? frame.json : bytes;
    qb::pelloch::JsonValue value;
    std::string error;
    if (qb::pelloch::ParseJson(json, value, &error)) {
        (void)value.StringOf("url");
        (void)value.Find("command");
    }
    return 0;
}
