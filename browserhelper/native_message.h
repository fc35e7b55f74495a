#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qb::pelloch {

// The browsers' native-messaging wire form: a 32-bit length in the machine's byte order, then
// that many bytes of UTF-8 JSON. A parser that does no I/O, fed the bytes read so far.

// The longest message taken from the browser; longer ones are skipped unread.
inline constexpr uint32_t kNativeMaxMessage = 1024 * 1024;

struct NativeFrame {
    enum Status { Incomplete, Complete, TooLong } status = Incomplete;
    uint32_t length = 0;  // the announced length, also for TooLong
    size_t used = 0;      // bytes of the input that made the frame (Complete only)
    std::string json;
};
NativeFrame DecodeNativeFrame(const std::string& bytes, uint32_t maxLength = kNativeMaxMessage);
std::string EncodeNativeFrame(const std::string& json);

// Just enough JSON for the messages of the extension: objects, arrays, strings, numbers,
// true, false, null. Nesting deeper than 16 is refused.
struct JsonValue {
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    // An object's members in their order: names[i] names values[i]. Two vectors, not one of
    // pairs: a pair cannot hold the type while it is still being declared.
    std::vector<std::string> memberNames;
    std::vector<JsonValue> memberValues;

    // The member `key` of an object; nullptr when absent or when this is no object.
    const JsonValue* Find(const std::string& key) const;
    // The member as a string; `fallback` when absent or not a string.
    std::string StringOf(const std::string& key, const std::string& fallback = "") const;
};
// False when `text` is not one complete JSON value (trailing blanks allowed); `error` says why.
bool ParseJson(const std::string& text, JsonValue& out, std::string* error = nullptr);
// A JSON string literal with its quotes; control characters escaped.
std::string JsonQuote(const std::string& text);

}  // namespace qb::pelloch
