#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Handle.h"

namespace PL {

// Shared, reference-counted text (names, paths, keys, labels). Bytes are
// UTF-8 by convention, not checked.
class StringObject : public Object {
public:
    static Handle<StringObject> Create(int32_t pool, const char* text);
    static Handle<StringObject> CreateFromString(int32_t pool, const std::string& text);
    static Handle<StringObject> Substring(const Handle<StringObject>& source, int start, int end);
    // Splits at any of the delimiter code points; each delimiter becomes a
    // piece of its own. New objects go into the source's pool.
    static void Tokenize(const Handle<StringObject>& source, const char* delimiters,
                         std::vector<Handle<StringObject>>& out);

    void Set(const char* text);
    void SetString(const std::string& text) { m_text = text; }
    void SetRange(const char* buffer, size_t offset, size_t count);
    void Assign(const Handle<StringObject>& other);
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    void Append(const char* text);
    void AppendObject(const Handle<StringObject>& other);
    void Prepend(const char* text);
    void PrependObject(const Handle<StringObject>& other);
    void Erase(int start, int end);
    void Reserve(size_t count) { m_text.reserve(count); }

    const char* CStr() const { return m_text.c_str(); }
    int Length() const { return static_cast<int>(m_text.size()); }
    const std::string& Str() const { return m_text; }

    int Find(const char* text) const;
    int FindLast(const char* text) const;
    bool Contains(const char* text) const;
    bool ContainsObject(const Handle<StringObject>& other) const;
    bool StartsWith(const char* text) const;
    bool EndsWith(const char* text) const;
    bool StartsWithObject(const Handle<StringObject>& other) const;
    bool EndsWithObject(const Handle<StringObject>& other) const;
    int CompareCString(const char* text) const;
    int Compare(const Handle<StringObject>& other) const;
    bool Equals(const char* text) const;
    bool EqualsObject(const Handle<StringObject>& other) const;
    bool EqualsIgnoreCase(const char* text) const;
    bool EqualsIgnoreCaseObject(const Handle<StringObject>& other) const;

    void Trim() {
        TrimEnd();
        TrimStart();
    }
    void TrimStart();
    void TrimEnd();
    void RemoveWhitespace();
    void Escape();
    void Unescape();
    void ReplaceAll(const char* pattern, const char* replacement);
    void ToLower();
    void ToUpper();

private:
    std::string m_text;
};

// Orders handle-keyed maps by text; an invalid right-hand key compares equal.
struct StringObjectLess {
    bool operator()(const Handle<StringObject>& a, const Handle<StringObject>& b) const;
};

// True for space, tab, newline and carriage return only.
bool IsSpaceChar(int c);

// Scoped 16384-byte printf buffer; longer results are cut at 16382 bytes.
class FormattedString {
public:
    static constexpr size_t kSize = 16384;
    explicit FormattedString(const char* format, ...) __attribute__((format(printf, 2, 3)));
    ~FormattedString();
    FormattedString(const FormattedString&) = delete;
    FormattedString& operator=(const FormattedString&) = delete;
    const char* CStr() const { return m_buffer; }
    operator const char*() const { return m_buffer; }

private:
    char* m_buffer;
};

std::string Base64Encode(const void* bytes, size_t count);

// Items as a sentence names them: "a", "a and b", "a, b and c".
std::string ListInWords(const std::vector<std::string>& items);

} // namespace PL
