/*
 * Converts a SyntaxIssue to and from JSON under the same five keys; file, kind and message are
 * required.
 */
#include "Plivar/Models/SyntaxIssue.hpp"

namespace plivar {

void fromJson(const Json& json, SyntaxIssue& value)
{
    const ObjectReader reader(json);
    value.file = reader.required<std::string>("file");
    value.kind = reader.required<std::string>("kind");
    value.message = reader.required<std::string>("message");
    // A missing position stays empty instead of becoming 0, which is a real column.
    value.line = reader.optional<std::int64_t>("line");
    value.col = reader.optional<std::int64_t>("col");
}

Json toJson(const SyntaxIssue& value)
{
    return ObjectWriter()
        .set("file", value.file)
        .set("kind", value.kind)
        .set("message", value.message)
        .set("line", value.line)
        .set("col", value.col)
        .take();
}

} // namespace plivar
