#include "browserhelper/native_message.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

namespace qb::pelloch {
namespace {

// Builds a JsonValue from nlohmann-json's SAX events, so that the extension's messages are read by
// a well-kept parser while the host keeps its own small value type. Nesting deeper than 16 stops
// the parse at once, before a hostile message can make a deep tree.
class JsonBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    static constexpr size_t kMaxDepth = 16;

    bool null() override { return Put(JsonValue{}); }
    bool boolean(bool b) override {
        JsonValue v;
        v.type = JsonValue::Bool;
        v.boolean = b;
        return Put(std::move(v));
    }
    bool number_integer(number_integer_t n) override { return Number(static_cast<double>(n)); }
    bool number_unsigned(number_unsigned_t n) override { return Number(static_cast<double>(n)); }
    bool number_float(number_float_t n, const string_t&) override { return Number(n); }
    bool string(string_t& s) override {
        JsonValue v;
        v.type = JsonValue::String;
        v.text = std::move(s);
        return Put(std::move(v));
    }
    bool binary(binary_t&) override { return Fail("binary value"); }
    bool start_object(std::size_t) override { return Open(JsonValue::Object); }
    bool key(string_t& k) override {
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(JsonValue::Array); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        return Fail(e.what());
    }

    JsonValue root;
    std::string error;

private:
    bool Fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
    bool Number(double n) {
        JsonValue v;
        v.type = JsonValue::Number;
        v.number = n;
        return Put(std::move(v));
    }
    // Places a value in the innermost open container (or as the root); returns where it went.
    JsonValue* Place(JsonValue&& v) {
        if (open_.empty()) {
            root = std::move(v);
            return &root;
        }
        JsonValue& top = *open_.back();
        if (top.type == JsonValue::Array) {
            top.items.push_back(std::move(v));
            return &top.items.back();
        }
        top.memberNames.push_back(std::move(key_));
        top.memberValues.push_back(std::move(v));
        return &top.memberValues.back();
    }
    bool Put(JsonValue&& v) {
        if (open_.size() > kMaxDepth) return Fail("nested too deeply");
        Place(std::move(v));
        return true;
    }
    // The containers above the innermost one are not added to while it is open, so the pointers
    // to them stay valid.
    bool Open(JsonValue::Type type) {
        if (open_.size() > kMaxDepth) return Fail("nested too deeply");
        JsonValue v;
        v.type = type;
        open_.push_back(Place(std::move(v)));
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }

    std::vector<JsonValue*> open_;
    std::string key_;
};

}  // namespace

NativeFrame DecodeNativeFrame(const std::string& bytes, uint32_t maxLength) {
    NativeFrame f;
    if (bytes.size() < 4) return f;
    std::memcpy(&f.length, bytes.data(), 4);  // the machine's own byte order, as the browsers write it
    if (f.length > maxLength) {
        f.status = NativeFrame::TooLong;
        return f;
    }
    if (bytes.size() < 4 + static_cast<size_t>(f.length)) return f;
    f.status = NativeFrame::Complete;
    f.json = bytes.substr(4, f.length);
    f.used = 4 + static_cast<size_t>(f.length);
    return f;
}

std::string EncodeNativeFrame(const std::string& json) {
    uint32_t n = static_cast<uint32_t>(json.size());
    std::string out(4, '\0');
    std::memcpy(out.data(), &n, 4);
    return out + json;
}

const JsonValue* JsonValue::Find(const std::string& key) const {
    if (type != Object) return nullptr;
    for (size_t i = 0; i < memberNames.size(); ++i)
        if (memberNames[i] == key) return &memberValues[i];
    return nullptr;
}

std::string JsonValue::StringOf(const std::string& key, const std::string& fallback) const {
    const JsonValue* v = Find(key);
    return v && v->type == String ? v->text : fallback;
}

bool ParseJson(const std::string& text, JsonValue& out, std::string* error) {
    JsonBuilder b;
    if (!nlohmann::json::sax_parse(text, &b) || !b.error.empty()) {
        if (error) *error = b.error.empty() ? "not JSON" : b.error;
        return false;
    }
    out = std::move(b.root);
    return true;
}

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else out.push_back(c);
    }
    return out + "\"";
}

}  // namespace qb::pelloch
