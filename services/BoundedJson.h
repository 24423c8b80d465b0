#pragma once
// JSON from outside (service replies, generated action lists) is parsed
// without recursion and no deeper than a fixed depth: a reply of a few
// hundred kilobytes of '[' must neither overflow the stack nor build a
// document that deep. Header-only, so each reader's fuzz target links alone.
#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <string_view>

namespace PL {

// Nested action lists deeper than this are neither written nor read.
constexpr int kActionJsonMaxDepth = 32;

// The deepest nesting of arrays and objects read. An action list takes four
// levels per nested list (the action, its fields, a field, the value), so
// every list written to kActionJsonMaxDepth reads back; replies nest far less.
constexpr int kJsonMaxDepth = 4 * (kActionJsonMaxDepth + 2);

namespace detail {

// Hands the reader's events to the document, refusing a container past the depth.
class DepthBoundHandler {
public:
    DepthBoundHandler(rapidjson::Document& document, int most) : m_document(document), m_most(most) {}
    using Ch = char;
    bool Null() { return m_document.Null(); }
    bool Bool(bool b) { return m_document.Bool(b); }
    bool Int(int i) { return m_document.Int(i); }
    bool Uint(unsigned u) { return m_document.Uint(u); }
    bool Int64(int64_t i) { return m_document.Int64(i); }
    bool Uint64(uint64_t u) { return m_document.Uint64(u); }
    bool Double(double d) { return m_document.Double(d); }
    bool RawNumber(const Ch* s, rapidjson::SizeType n, bool copy) { return m_document.RawNumber(s, n, copy); }
    bool String(const Ch* s, rapidjson::SizeType n, bool copy) { return m_document.String(s, n, copy); }
    bool Key(const Ch* s, rapidjson::SizeType n, bool copy) { return m_document.Key(s, n, copy); }
    bool StartObject() { return ++m_depth <= m_most && m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --m_depth;
        return m_document.EndObject(members);
    }
    bool StartArray() { return ++m_depth <= m_most && m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --m_depth;
        return m_document.EndArray(elements);
    }

private:
    rapidjson::Document& m_document;
    int m_most;
    int m_depth = 0;
};

} // namespace detail

// The whole text into the document, iteratively. An error (the document
// left null) when the text is not whole JSON or nests deeper than `most`;
// too deep reads as a parse that was stopped at that offset.
inline rapidjson::ParseResult ParseBoundedJson(std::string_view text, rapidjson::Document& document,
                                               int most = kJsonMaxDepth) {
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream bytes(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
        detail::DepthBoundHandler handler(target, most);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
        return !result.IsError();
    };
    document.SetNull();
    document.Populate(generate);
    return result;
}

} // namespace PL
