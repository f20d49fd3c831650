#pragma once
// The code peek's excerpt of a source file (this header holds `SourceLine`,
// `Token` and `TokenType`): numbered lines split into coloured spans. Only
// the code-peek store holds them; they have no JSON form and no equality.

#include <cstdint>
#include <string>
#include <vector>

namespace plivar {

// The colouring class of a span. No text form.
enum class TokenType {
    keyword,
    string,
    tag,
    attribute,
    comment,
    plain,
};

struct Token {
    std::string text;
    TokenType type = TokenType::plain;
};

struct SourceLine {
    // The line's number in the source file.
    std::int64_t number = 0;
    std::string text;
    // The line the peek is about.
    bool isTarget = false;
    // The whole text, split into spans in order.
    std::vector<Token> tokens;
};

} // namespace plivar
