#pragma once

// Splits a byte stream (a child process's stdout or stderr) into lines.
//
// Bytes are kept raw until a line is complete, so a line or a multibyte
// character cut across chunks arrives whole. Each line is returned without
// its "\n" or "\r\n", as valid UTF-8: every ill-formed sequence becomes
// U+FFFD (one per maximal invalid subpart, as browsers decode). A lone "\r"
// inside a line is kept.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class Utf8LineBuffer {
public:
    // Returns the lines completed by `bytes`, in order.
    std::vector<std::string> append(std::string_view bytes);

    // At end of stream: returns the unterminated last line (a trailing "\r"
    // stripped), or nullopt when there is none, and empties the buffer.
    std::optional<std::string> finish();

    // Bytes held back waiting for the end of their line.
    std::size_t pendingSize() const noexcept { return pending_.size(); }

    // Replaces ill-formed UTF-8 in `bytes` with U+FFFD.
    static std::string toValidUtf8(std::string_view bytes);

private:
    std::string pending_;
};

} // namespace plivar
