#pragma once
// Secrets (a sign-in password) kept out of every text that can reach a log,
// a banner, a trace or a report.

#include <optional>
#include <string>
#include <vector>

namespace plivar {

// `text` with every spelling of `secret` that an error or an address could
// carry (as typed, as a JSON string, percent- or form-encoded) replaced by
// "[redacted]". An absent or empty secret changes nothing.
std::string redacted(std::string text, const std::optional<std::string>& secret);

// The same for each secret in turn.
std::string redacted(std::string text, const std::vector<std::string>& secrets);

} // namespace plivar
