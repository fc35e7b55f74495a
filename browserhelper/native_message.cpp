#include "browserhelper/native_message.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace qb::pelloch {
namespace {

class JsonReader {
public:
    explicit JsonReader(const std::string& t) : t_(t) {}

    bool ParseDocument(JsonValue& out) {
        if (!Value(out, 0)) return false;
        SkipBlanks();
        if (at_ != t_.size()) return Fail("text after the value");
        return true;
    }
    const std::string& error() const { return error_; }

private:
    bool Fail(const char* why) {
        if (error_.empty()) error_ = std::string(why) + " at byte " + std::to_string(at_);
        return false;
    }
    void SkipBlanks() {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r')) ++at_;
    }
    bool Literal(const char* word) {
        size_t n = std::strlen(word);
        if (t_.compare(at_, n, word) != 0) return Fail("unknown word");
        at_ += n;
        return true;
    }
    bool Value(JsonValue& out, int depth) {
        if (depth > 16) return Fail("nested too deeply");
        SkipBlanks();
        if (at_ >= t_.size()) return Fail("value missing");
        char c = t_[at_];
        if (c == '{') return ObjectValue(out, depth);
        if (c == '[') return ArrayValue(out, depth);
        if (c == '"') {
            out.type = JsonValue::String;
            return StringValue(out.text);
        }
        if (c == 't') { out.type = JsonValue::Bool; out.boolean = true; return Literal("true"); }
        if (c == 'f') { out.type = JsonValue::Bool; out.boolean = false; return Literal("false"); }
        if (c == 'n') { out.type = JsonValue::Null; return Literal("null"); }
        if (c == '-' || (c >= '0' && c <= '9')) return NumberValue(out);
        return Fail("unexpected character");
    }
    bool NumberValue(JsonValue& out) {
        size_t start = at_;
        if (t_[at_] == '-') ++at_;
        while (at_ < t_.size() && std::strchr("0123456789.eE+-", t_[at_]) && t_[at_] != '\0') ++at_;
        std::string digits = t_.substr(start, at_ - start);
        char* end = nullptr;
        out.type = JsonValue::Number;
        out.number = std::strtod(digits.c_str(), &end);
        if (digits.empty() || end != digits.c_str() + digits.size()) return Fail("bad number");
        return true;
    }
    static void PutUtf8(std::string& s, uint32_t cp) {
        if (cp < 0x80) {
            s.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    bool Hex4(uint32_t& v) {
        if (at_ + 4 > t_.size()) return Fail("short \\u escape");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = t_[at_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
            else return Fail("bad \\u escape");
        }
        return true;
    }
    bool StringValue(std::string& s) {
        ++at_;  // the opening quote
        s.clear();
        while (at_ < t_.size()) {
            char c = t_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
            if (c != '\\') {
                s.push_back(c);
                continue;
            }
            if (at_ >= t_.size()) break;
            char e = t_[at_++];
            switch (e) {
            case '"': s.push_back('"'); break;
            case '\\': s.push_back('\\'); break;
            case '/': s.push_back('/'); break;
            case 'b': s.push_back('\b'); break;
            case 'f': s.push_back('\f'); break;
            case 'n': s.push_back('\n'); break;
            case 'r': s.push_back('\r'); break;
            case 't': s.push_back('\t'); break;
            case 'u': {
                uint32_t cp = 0;
                if (!Hex4(cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low = 0;
                    if (at_ + 2 > t_.size() || t_[at_] != '\\' || t_[at_ + 1] != 'u') return Fail("lone surrogate");
                    at_ += 2;
                    if (!Hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return Fail("lone surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return Fail("lone surrogate");
                }
                PutUtf8(s, cp);
                break;
            }
            default:
                return Fail("bad escape");
            }
        }
        return Fail("unterminated string");
    }
    bool ArrayValue(JsonValue& out, int depth) {
        ++at_;
        out.type = JsonValue::Array;
        SkipBlanks();
        if (at_ < t_.size() && t_[at_] == ']') { ++at_; return true; }
        for (;;) {
            out.items.emplace_back();
            if (!Value(out.items.back(), depth + 1)) return false;
            SkipBlanks();
            if (at_ >= t_.size()) return Fail("unterminated array");
            if (t_[at_] == ',') { ++at_; continue; }
            if (t_[at_] == ']') { ++at_; return true; }
            return Fail("expected , or ]");
        }
    }
    bool ObjectValue(JsonValue& out, int depth) {
        ++at_;
        out.type = JsonValue::Object;
        SkipBlanks();
        if (at_ < t_.size() && t_[at_] == '}') { ++at_; return true; }
        for (;;) {
            SkipBlanks();
            if (at_ >= t_.size() || t_[at_] != '"') return Fail("expected a member name");
            std::string key;
            if (!StringValue(key)) return false;
            SkipBlanks();
            if (at_ >= t_.size() || t_[at_] != ':') return Fail("expected :");
            ++at_;
            out.memberNames.push_back(std::move(key));
            out.memberValues.emplace_back();
            if (!Value(out.memberValues.back(), depth + 1)) return false;
            SkipBlanks();
            if (at_ >= t_.size()) return Fail("unterminated object");
            if (t_[at_] == ',') { ++at_; continue; }
            if (t_[at_] == '}') { ++at_; return true; }
            return Fail("expected , or }");
        }
    }

    const std::string& t_;
    size_t at_ = 0;
    std::string error_;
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
    JsonReader r(text);
    JsonValue v;
    if (!r.ParseDocument(v)) {
        if (error) *error = r.error();
        return false;
    }
    out = std::move(v);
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
