// A reader handler that passes every event on to another handler and refuses text nested deeper than a
// limit, so that no later recursive walk of the parsed document (writing, deep copies) can run out of
// stack.
#pragma once

#include <rapidjson/rapidjson.h>

#include <cstddef>
#include <cstdint>

namespace Ostrel {

template <typename Handler>
class JSONDepthLimitedHandler {
public:
    using Ch = typename Handler::Ch;

    JSONDepthLimitedHandler(Handler& target, std::size_t maxDepth) : target_(target), maxDepth_(maxDepth) {}

    bool Null() { return target_.Null(); }
    bool Bool(bool b) { return target_.Bool(b); }
    bool Int(int i) { return target_.Int(i); }
    bool Uint(unsigned u) { return target_.Uint(u); }
    bool Int64(std::int64_t i) { return target_.Int64(i); }
    bool Uint64(std::uint64_t u) { return target_.Uint64(u); }
    bool Double(double d) { return target_.Double(d); }
    bool RawNumber(const Ch* str, rapidjson::SizeType length, bool copy) {
        return target_.RawNumber(str, length, copy);
    }
    bool String(const Ch* str, rapidjson::SizeType length, bool copy) {
        return target_.String(str, length, copy);
    }
    bool Key(const Ch* str, rapidjson::SizeType length, bool copy) { return target_.Key(str, length, copy); }

    bool StartObject() { return enter() && target_.StartObject(); }
    bool EndObject(rapidjson::SizeType memberCount) {
        --depth_;
        return target_.EndObject(memberCount);
    }
    bool StartArray() { return enter() && target_.StartArray(); }
    bool EndArray(rapidjson::SizeType elementCount) {
        --depth_;
        return target_.EndArray(elementCount);
    }

private:
    bool enter() {
        if (depth_ >= maxDepth_) {
            return false;
        }
        ++depth_;
        return true;
    }

    Handler& target_;
    std::size_t maxDepth_;
    std::size_t depth_ = 0;
};

} // namespace Ostrel
