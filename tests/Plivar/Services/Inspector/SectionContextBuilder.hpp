#pragma once
// Builds the context the inspector panel hands a class section, for the
// section model tests: an oid, the class tokens, and the parsed record filled
// in by the test.

#include "Plivar/Stores/Inspector/InspectorOptionChoice.hpp"
#include "Plivar/Stores/Inspector/InspectorSectionContext.hpp"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace plivar::section_test {

inline std::vector<std::string> tokens(const std::string& classString)
{
    std::vector<std::string> result;
    std::istringstream stream(classString);
    for (std::string token; stream >> token;)
        result.push_back(token);
    return result;
}

inline InspectorSectionContext context(const std::string& oid, const std::string& classString,
    const std::function<void(ParsedTailwindClasses&)>& parse = {})
{
    InspectorSectionContext made;
    made.oid = oid;
    made.classes.raw = tokens(classString);
    if (parse)
        parse(made.classes);
    return made;
}

// Each choice as "value=label", in order, for comparing a picker's entries.
inline std::vector<std::string> labels(const std::vector<InspectorOptionChoice>& choices)
{
    std::vector<std::string> result;
    for (const auto& choice : choices)
        result.push_back(choice.value + "=" + choice.label);
    return result;
}

} // namespace plivar::section_test
